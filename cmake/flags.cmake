# One interface target carries every compile and link flag; every target links it.
add_library(kestrani_flags INTERFACE)
target_compile_options(kestrani_flags INTERFACE -Wall -Wextra)
target_compile_definitions(kestrani_flags INTERFACE _FILE_OFFSET_BITS=64)

if(KESTRANI_SANITIZE)
  target_compile_options(kestrani_flags INTERFACE
    -fsanitize=${KESTRANI_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kestrani_flags INTERFACE -fsanitize=${KESTRANI_SANITIZE})
endif()

if(KESTRANI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTRANI_FUZZ needs clang (CXX=clang++)")
  endif()
  target_compile_options(kestrani_flags INTERFACE -fsanitize=fuzzer-no-link,address)
  target_link_options(kestrani_flags INTERFACE -fsanitize=address)
endif()
