# bench/main_pictures: peak memory of an offer with 40 main pictures of 20 MB.
if(TARGET kestrani_generation)
  add_executable(main_pictures_bench ${CMAKE_CURRENT_LIST_DIR}/main_pictures.cpp)
  target_link_libraries(main_pictures_bench PRIVATE kestrani_generation kestrani_flags
                                                    PkgConfig::HTTPLIB)
endif()
