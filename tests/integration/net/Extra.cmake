# The TLS tests make their certificates with OpenSSL at run time; the end-to-end tests run
# against the simulated engine's listeners and load its payment control plugin.
target_link_libraries(${target} PRIVATE OpenSSL::SSL OpenSSL::Crypto ostravelpin_sim)
add_dependencies(${target} ostravelpin_sim_plugin)
