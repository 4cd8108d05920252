# Helpers that every area's CMakeLists.txt uses.
#
#   tavra_add_library(NAME [SHARED] [SOURCES dir-globs...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#     A library of the .cpp files in the calling directory (and platform/linux below it when present).
#   tavra_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS unit|network|gui ...])
#     A GoogleTest program registered with CTest; the tests run on a JUCE message thread.
#   tavra_add_fuzzer(NAME SOURCES ... [LIBS ...] [SECONDS n])
#     A libFuzzer target, built only in the fuzzing build, run for a bounded time by CTest.

set(TAVRA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

function(tavra_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "PUBLIC_LIBS;PRIVATE_LIBS;GLOBS" ${ARGN})
  if(NOT ARG_GLOBS)
    set(ARG_GLOBS *.cpp linux/*.cpp)
  endif()
  set(patterns)
  foreach(g IN LISTS ARG_GLOBS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${g})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${TAVRA_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC tavra::juce ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_options(${name} PRIVATE ${TAVRA_WARNINGS})
endfunction()

function(tavra_add_gtest name)
  if(TAVRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavra_test_support ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${TAVRA_WARNINGS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()

function(tavra_add_fuzzer name)
  if(NOT TAVRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(tavra_fuzzers ${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  # -rss_limit_mb bounds allocation: a decoder that trusts a declared size is caught here.
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

if(TAVRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzzing build needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_custom_target(tavra_fuzzers)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
