# The loaded sale and the console with a scripted operator come from the test support.
target_link_libraries(${target} PRIVATE ostravelpin_testsupport)
