# The quiet operator builds on the fuzz targets' silent one.
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
