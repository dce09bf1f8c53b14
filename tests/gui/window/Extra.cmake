find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
target_link_libraries(${target} PRIVATE ostravelpin_ui Qt6::Test)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gui)
