# The tests run the real ostravelpin-cli, which loads the simulator plugin next to it; the
# JUnit report is read back with libxml2 (linked through the core).
add_dependencies(${target} ostravelpin-cli ostravelpin_sim_plugin)
