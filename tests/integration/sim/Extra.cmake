target_link_libraries(${target} PRIVATE ostravelpin_sim)
