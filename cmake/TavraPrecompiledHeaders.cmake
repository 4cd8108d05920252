# The JUCE headers are most of the compile time of every source file that includes them (about 4 s of a
# test file's 10 s at -O2 -g), and nearly all do: each build tree compiles them once for each kind of code
# instead, as precompiled headers that every target of that kind reuses:
#
#   tavra_pch_library   static and shared libraries (-fPIC)            the JUCE headers
#   tavra_pch_program   programs (-fPIE)                               the JUCE headers
#   tavra_pch_tests     GoogleTest programs (-fPIE)                    the JUCE headers and GoogleTest's
#
# GCC uses a precompiled header only where it was made with the same code-generation options and the same
# definitions of the macros it was made with; a source file where it cannot be used (another -std, or one
# that defines a JUCE setting before including JUCE) is compiled without it (tavra_skip_unusable_pch).
# ccache caches the files that use them given its sloppiness for precompiled headers (top CMakeLists.txt).
#
#   tavra_use_pch(TARGET KIND)     KIND is library, program or tests
option(TAVRA_PRECOMPILED_HEADERS "Compile the JUCE (and GoogleTest) headers once per kind of target" ON)

set(TAVRA_USE_PCH OFF)
if(TAVRA_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TAVRA_FUZZ)
  set(TAVRA_USE_PCH ON)
endif()

if(TAVRA_USE_PCH)
  # Some libraries' flags define _REENTRANT (libusb's), which glibc's headers test: defined everywhere, one
  # precompiled header serves every kind of target.
  add_compile_definitions(_REENTRANT)
  find_package(GTest REQUIRED)
  set(juce_headers "$<$<COMPILE_LANGUAGE:CXX>:<juce_gui_basics/juce_gui_basics.h$<ANGLE-R>>")
  foreach(kind library program tests)
    add_library(tavra_pch_${kind} STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaderHost.cpp)
    target_link_libraries(tavra_pch_${kind} PRIVATE tavra::juce)
    target_precompile_headers(tavra_pch_${kind} PRIVATE ${juce_headers})
  endforeach()
  # Executables are compiled with -fPIE, which a precompiled header must share.
  foreach(kind program tests)
    set_target_properties(tavra_pch_${kind} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(tavra_pch_${kind} PRIVATE -fPIE)
  endforeach()
  target_link_libraries(tavra_pch_tests PRIVATE GTest::gtest)
  target_precompile_headers(tavra_pch_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
endif()

function(tavra_use_pch target kind)
  if(TAVRA_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM tavra_pch_${kind})
    set_property(GLOBAL APPEND PROPERTY TAVRA_PCH_TARGETS ${target})
  endif()
endfunction()

# Called once every target exists: the sources that cannot use their target's precompiled header.
function(tavra_skip_unusable_pch)
  get_property(targets GLOBAL PROPERTY TAVRA_PCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      file(STRINGS ${path} settings REGEX "^#[ \t]*define[ \t]+JUCE_")
      if(settings OR options MATCHES "-std=")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
