# Side by side with libcurl, against the simulated engine's listeners; the TLS listener's
# certificates are made at start-up with the tests' helper.
find_package(CURL REQUIRED)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestPki.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(${target} PRIVATE CURL::libcurl ostravelpin_sim OpenSSL::SSL OpenSSL::Crypto)
# The script-plan benchmark runs the real command line, which loads the simulator plugin and prints with txt2pdf.
add_dependencies(${target} ostravelpin-cli ostravelpin_sim_plugin txt2pdf)
