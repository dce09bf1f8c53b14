find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
target_link_libraries(${target} PRIVATE ostravelpin_ui Qt6::Test)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gui)
# The window starts against the real simulator plugin.
add_dependencies(${target} ostravelpin_sim_plugin)
if(TARGET txt2pdf)
  add_dependencies(${target} txt2pdf)
endif()
