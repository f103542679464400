# bench/description_failures: the description step with 20,000 failing pictures.
if(TARGET kestrani_generation)
  add_executable(description_failures ${CMAKE_CURRENT_LIST_DIR}/description_failures.cpp)
  target_link_libraries(description_failures PRIVATE kestrani_generation kestrani_flags)
endif()
