# The Open Sans faces the control program's look-and-feel draws with, embedded at build time from Debian's fonts-open-sans
# (nothing downloaded, no font kept in the tree): target tavra_fonts, header OpenSansData.h.
set(TAVRA_OPEN_SANS_DIR /usr/share/fonts/truetype/open-sans CACHE PATH "Folder of the Open Sans TrueType faces")

set(open_sans_faces)
foreach(face Regular Semibold Bold Light)
  set(file ${TAVRA_OPEN_SANS_DIR}/OpenSans-${face}.ttf)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install the Debian package fonts-open-sans (scripts/install-deps.sh)")
  endif()
  list(APPEND open_sans_faces ${file})
endforeach()

juce_add_binary_data(tavra_fonts HEADER_NAME OpenSansData.h NAMESPACE OpenSansData SOURCES ${open_sans_faces})
