# The flows run against the real simulator plugin and print through the real txt2pdf.
add_dependencies(${target} ostravelpin_sim_plugin)
if(TARGET txt2pdf)
  add_dependencies(${target} txt2pdf)
endif()
target_link_libraries(${target} PRIVATE ostravelpin_sim)
# A plugin whose SendTransaction fails, from the plugin tests.
add_dependencies(${target} ostravelpin_test_plugin_scripted)
