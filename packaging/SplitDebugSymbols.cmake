# CPack runs this after it has installed the packages' files into its staging folder, before it makes the
# packages: every ELF file there loses its symbols and debug information, which are kept beside the packages
# as <package folder>/debug/.build-id/<xx>/<rest>.debug, where gdb finds them by the binary's build id
# ("set debug-file-directory <package folder>/debug").
#
# In place of CPack's -dbgsym packages: the DEB generator of CMake 3.25 (Debian 12) writes their md5sums with
# the staging folder's absolute paths, so dpkg could verify none of their files, and gives them no copyright
# file or changelog.
cmake_policy(VERSION 3.25)
find_program(objcopy NAMES objcopy REQUIRED)
find_program(readelf NAMES readelf REQUIRED)

set(symbols ${CPACK_PACKAGE_DIRECTORY}/debug)
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)

foreach(file IN LISTS staged)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()

  execute_process(COMMAND ${readelf} --notes ${file} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build id: its symbols could not be found again")
  endif()
  set(debug_file ${symbols}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  get_filename_component(debug_folder ${debug_file} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_folder})

  execute_process(COMMAND ${objcopy} --only-keep-debug ${file} ${debug_file} COMMAND_ERROR_IS_FATAL ANY)
  # --strip-unneeded keeps the dynamic symbols, which the crash handlers' stack traces name.
  execute_process(COMMAND ${objcopy} --strip-unneeded --remove-section=.comment ${file}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
