# The updater's typefaces, carried inside the program (target tavra_firmware_fonts, header UpdaterFontData.h).
# Poppins comes from the npm registry, installed by scripts/install-deps.sh into TAVRA_UPDATER_FONT_DIR;
# without it the updater carries Debian's Open Sans (fonts-open-sans) instead.
set(TAVRA_UPDATER_FONT_DIR "/usr/local/share/tavra/fonts/poppins" CACHE PATH
  "Folder holding Poppins_400Regular.ttf, Poppins_500Medium.ttf and Poppins_700Bold.ttf")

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
  set(TAVRA_UPDATER_FONT_FAMILY "Poppins")
else()
  set(_font_files ${TAVRA_OPEN_SANS_DIR}/OpenSans-Regular.ttf ${TAVRA_OPEN_SANS_DIR}/OpenSans-Semibold.ttf
                  ${TAVRA_OPEN_SANS_DIR}/OpenSans-Bold.ttf)
  set(TAVRA_UPDATER_FONT_FAMILY "Open Sans")
  message(STATUS "Poppins not found in ${TAVRA_UPDATER_FONT_DIR}: the firmware updater carries Open Sans")
endif()

# The same names whichever family was found: regular_ttf, medium_ttf and bold_ttf.
set(_faces)
set(_face_names regular medium bold)
foreach(pair IN ZIP_LISTS _font_files _face_names)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/fonts/${pair_1}.ttf)
  configure_file(${pair_0} ${copy} COPYONLY)
  list(APPEND _faces ${copy})
endforeach()

juce_add_binary_data(tavra_firmware_fonts HEADER_NAME UpdaterFontData.h NAMESPACE UpdaterFontData SOURCES ${_faces})
