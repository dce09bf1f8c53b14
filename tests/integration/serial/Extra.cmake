# The simulator's AT pad on a pseudo-terminal.
target_link_libraries(${target} PRIVATE ostravelpin_sim)
