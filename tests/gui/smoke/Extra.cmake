find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(${target} PRIVATE Qt6::Gui)
# The smoke test starts the real program on a virtual display, against the simulator plugin.
add_dependencies(${target} ostravelpin ostravelpin_sim_plugin)
