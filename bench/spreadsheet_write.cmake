# How long "用EXCEL打开宝贝列表" takes to write temp.xlsx for a list of 1000 rows.
add_executable(spreadsheet_write ${CMAKE_CURRENT_LIST_DIR}/spreadsheet_write.cpp)
target_link_libraries(spreadsheet_write PRIVATE kestrani_collection kestrani_test_support)
target_include_directories(spreadsheet_write PRIVATE ${PROJECT_SOURCE_DIR}/tests)
