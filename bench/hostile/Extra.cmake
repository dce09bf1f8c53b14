# The command line's input reader lives with the command line; the silent operator is the fuzz
# targets' own.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/cli/CliText.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
