# Settings of the build, written into one generated header: TavraBuildSettings.h.
set(TAVRA_USB_VENDOR_ID "0x0A1B" CACHE STRING
    "The maker's USB vendor id; also the TCP stream magic and the UDP broadcast port")
set(TAVRA_PROGRAM_FILES_DIR "/opt" CACHE PATH
    "Where the maker's programs are installed (the program-files folder)")

set(TAVRA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TavraBuildSettings.h.in ${TAVRA_GENERATED_DIR}/TavraBuildSettings.h @ONLY)
