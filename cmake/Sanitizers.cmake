# Instrumented builds. The flags are set before any target exists, so JUCE's modules and the simulated
# driver are instrumented as well as our own code.
option(TAVRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (JUCE included)" OFF)

if(TAVRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzzing build needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TAVRA_SANITIZED_BUILD=1)
elseif(TAVRA_SANITIZE)
  # Any report ends the test that made it, so a run with a finding fails. Line tables are all a report's
  # stack needs: full debug information would make this build twice as large on disk.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  # Tests that judge memory or pace leave that to the uninstrumented build.
  add_compile_definitions(TAVRA_SANITIZED_BUILD=1)
endif()

if(NOT TAVRA_SANITIZE AND NOT TAVRA_FUZZ)
  add_compile_definitions(TAVRA_SANITIZED_BUILD=0)
endif()
