# The TLS tests make their certificates with OpenSSL at run time.
target_link_libraries(${target} PRIVATE OpenSSL::SSL OpenSSL::Crypto)
