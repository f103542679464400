# The least CPU per item the kernel's part of a generation run costs here: the
# run_throughput catalogue's pictures received over loopback and written to new
# files with the fewest system calls, nothing else.
add_executable(io_floor ${CMAKE_CURRENT_LIST_DIR}/io_floor.cpp)
target_link_libraries(io_floor PRIVATE kestrani_market_lib kestrani_workspace kestrani_test_support)
target_include_directories(io_floor PRIVATE ${PROJECT_SOURCE_DIR}/tests)
