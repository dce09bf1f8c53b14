# Side by side with libcurl, against the simulated engine's listeners; the TLS listener's
# certificates are made at start-up with the tests' helper.
find_package(CURL REQUIRED)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestPki.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(${target} PRIVATE CURL::libcurl ostravelpin_sim OpenSSL::SSL OpenSSL::Crypto)
