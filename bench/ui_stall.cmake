# The window's responsiveness during a 1000-item run: the longest time the UI
# thread went without an event-loop turn, against the simulator.
if(KESTRANI_GUI)
  add_executable(ui_stall ${CMAKE_CURRENT_LIST_DIR}/ui_stall.cpp)
  target_link_libraries(ui_stall PRIVATE kestrani_ui kestrani_test_support)
  target_include_directories(ui_stall PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The command line's run over the same list, for its memory.
  target_compile_definitions(ui_stall PRIVATE KESTRANI_CLI_BINARY="$<TARGET_FILE:kestrani-cli>")
  add_dependencies(ui_stall kestrani-cli)
endif()
