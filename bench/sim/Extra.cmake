# Against the simulated engine's plain listener, with the bare round trip as the client.
target_link_libraries(${target} PRIVATE ostravelpin_sim)
