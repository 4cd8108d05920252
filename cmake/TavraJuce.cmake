# The JUCE modules, compiled once into one static library that every program and test links.
find_package(JUCE CONFIG REQUIRED)

add_library(tavra_juce STATIC)
add_library(tavra::juce ALIAS tavra_juce)

target_link_libraries(tavra_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_cryptography
    juce::juce_audio_basics
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
  PUBLIC
    juce::juce_recommended_config_flags
    juce::juce_recommended_lto_flags)

target_compile_definitions(tavra_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XCURSOR=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Consumers see the modules' headers and definitions without compiling their sources again.
target_compile_definitions(tavra_juce INTERFACE $<TARGET_PROPERTY:tavra_juce,COMPILE_DEFINITIONS>)
target_include_directories(tavra_juce INTERFACE $<TARGET_PROPERTY:tavra_juce,INCLUDE_DIRECTORIES>)
# JUCE's headers are not ours to warn about.
target_compile_options(tavra_juce PRIVATE -w)
if(TAVRA_SANITIZE OR TAVRA_FUZZ)
  # JUCE hands empty blocks' null pointers to memcmp and memcpy with a length of 0; harmless, and not ours to
  # change. Every other check stays on for JUCE, and all of them for our code.
  target_compile_options(tavra_juce PRIVATE -fno-sanitize=nonnull-attribute)
endif()

find_package(CURL REQUIRED)
target_link_libraries(tavra_juce PUBLIC CURL::libcurl)

# Debian's JUCE modules decode images with the system PNG and JPEG libraries.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(tavra_juce PUBLIC PNG::PNG JPEG::JPEG)
