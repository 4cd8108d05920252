# The updater's typefaces, carried inside the program. Poppins comes from the npm registry (installed by
# scripts/install-deps.sh into TAVRA_UPDATER_FONT_DIR); without it the build falls back to Debian's Open Sans.
set(TAVRA_UPDATER_FONT_DIR "/usr/local/share/tavra/fonts/poppins" CACHE PATH
  "Folder holding Poppins_400Regular.ttf, Poppins_500Medium.ttf and Poppins_700Bold.ttf")
set(TAVRA_FALLBACK_FONT_DIR "/usr/share/fonts/truetype/open-sans" CACHE PATH "Folder of the Open Sans files (fonts-open-sans)")

set(_poppins ${TAVRA_UPDATER_FONT_DIR}/Poppins_400Regular.ttf ${TAVRA_UPDATER_FONT_DIR}/Poppins_500Medium.ttf
             ${TAVRA_UPDATER_FONT_DIR}/Poppins_700Bold.ttf)
set(_have_poppins TRUE)
foreach(f IN LISTS _poppins)
  if(NOT EXISTS ${f})
    set(_have_poppins FALSE)
  endif()
endforeach()

if(_have_poppins)
  set(_font_files ${_poppins})
  set(_font_family "Poppins")
else()
  set(_font_files ${TAVRA_FALLBACK_FONT_DIR}/OpenSans-Regular.ttf ${TAVRA_FALLBACK_FONT_DIR}/OpenSans-Semibold.ttf
                  ${TAVRA_FALLBACK_FONT_DIR}/OpenSans-Bold.ttf)
  set(_font_family "Open Sans")
  message(STATUS "Poppins not found in ${TAVRA_UPDATER_FONT_DIR}: the firmware updater carries Open Sans")
endif()

set(_font_source ${CMAKE_CURRENT_BINARY_DIR}/UpdaterFontData.cpp)
string(REPLACE ";" "|" _font_list "${_font_files}")
add_custom_command(
  OUTPUT ${_font_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_font_source} "-DFAMILY=${_font_family}" "-DFILES=${_font_list}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/fonts/EmbedFonts.cmake
  DEPENDS ${_font_files} ${CMAKE_CURRENT_SOURCE_DIR}/fonts/EmbedFonts.cmake
  COMMENT "Embedding the updater's typefaces (${_font_family})"
  VERBATIM)
add_library(tavra_firmware_fonts STATIC ${_font_source})
target_include_directories(tavra_firmware_fonts PUBLIC ${CMAKE_SOURCE_DIR})
