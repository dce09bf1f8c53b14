# The hostile peers are the simulated engine's faces with faults, TLS peers with certificates
# made at run time, and the net tests' loopback server for bytes that are no TLS at all.
target_sources(${target} PRIVATE ${folder}/../net/LoopbackServer.cpp)
target_link_libraries(${target} PRIVATE OpenSSL::SSL OpenSSL::Crypto ostravelpin_sim)
