# The installed layout and the Debian packages CPack makes from it (scripts/package.sh, docs/install.md):
#
#   tavra-desktop            the programs in /usr/lib/tavra-desktop (found beside each other, as in build/bin),
#                            launchers in /usr/bin, the Stream Deck plug-in's package folder, the USB backend
#                            over libusb where it is built, the udev rule and the device server's systemd
#                            user unit it starts on plug, the maintainer scripts that replay plugged devices,
#                            menu and autostart entries, icons, AppStream metainfo, manual pages
#   tavra-desktop-simulator  the simulated USB audio driver, its daemon and its tool, and the device descriptions
#
# Each program finds the USB audio driver as it does in the build folder: a custom.ini below its own folder
# names the driver's class id, and registry.reg beside it (a link into /usr/share/tavra-desktop) names the
# library registered for that id. Each driver's folder in drivers/ holds its own custom.ini, as a driver's
# installer leaves one on Windows; the binding takes the first in name order, so drivers/simulated wins over
# drivers/usb while the simulator package is installed. The registry lists the libusb driver by name
# ("usb", for the binding's TAVRA_USB_DRIVER choice) but not the simulated one: a machine without the
# simulator package then never chooses a library it does not have, and with it "simulated" falls back to
# the custom.ini found first, the simulator's.
if(TAVRA_FUZZ)
  return()
endif()

set(TAVRA_PACKAGE_MAINTAINER "Maronel <support@maronel.com>" CACHE STRING "The Debian packages' maintainer")
set(TAVRA_PACKAGE_HOMEPAGE "https://maronel.com/" CACHE STRING "The Debian packages' homepage")

set(tavra_prefix /usr)
set(tavra_programs lib/tavra-desktop)
set(tavra_drivers ${tavra_programs}/drivers)
set(tavra_data share/tavra-desktop)
set(tavra_generated ${CMAKE_BINARY_DIR}/packaging)
set(tavra_source ${CMAKE_CURRENT_LIST_DIR})
set(tavra_autostart_entry /etc/xdg/autostart/com.maronel.MaronelDeviceManager.desktop)
set(tavra_icon_sizes 16 22 24 32 48 64 128 256)
set(tavra_icons com.maronel.TavraControl com.maronel.MaronelDFU com.maronel.MaronelDeviceManager)
# The descriptions a user plugs by name; the other files in devices/ are test fixtures.
set(tavra_simulated_devices tavra lumo uac2-basic)

# Directories made by the install get the policy's permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A driver's class id, set where the driver's build lays out the build folder.
function(tavra_driver_guid out variable)
  set(${out} "" PARENT_SCOPE)
  foreach(dir platform/usbaudio_linux platform/usbaudio_sim)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      get_directory_property(guid DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} DEFINITION ${variable})
      if(guid)
        set(${out} ${guid} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# A relative symbolic link, made in the build folder and installed as a link.
function(tavra_install_link link_path target component)
  get_filename_component(name ${link_path} NAME)
  get_filename_component(folder ${link_path} DIRECTORY)
  set(made ${tavra_generated}/links/${component}/${link_path})
  get_filename_component(made_folder ${made} DIRECTORY)
  file(MAKE_DIRECTORY ${made_folder})
  file(CREATE_LINK ${target} ${made} SYMBOLIC)
  install(FILES ${made} DESTINATION ${folder} COMPONENT ${component})
endfunction()

# A launcher in /usr/bin that starts a program of /usr/lib/tavra-desktop by its full path: JUCE finds a
# program's own file from the name it was started by, which a link in /usr/bin would be.
function(tavra_install_launcher command folder program component)
  set(TAVRA_LAUNCHED_DIR ${folder})
  set(TAVRA_LAUNCHED_PROGRAM ${program})
  configure_file(${tavra_source}/launcher.in ${tavra_generated}/bin/${command} @ONLY)
  install(PROGRAMS ${tavra_generated}/bin/${command} DESTINATION bin COMPONENT ${component})
endfunction()

# A file gzip-compressed as the policy asks (-9, no name or time stamp), made by the build.
set(tavra_compressed)
function(tavra_install_compressed source destination name component)
  set(copy ${tavra_generated}/gz/${component}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  set(tavra_compressed ${tavra_compressed} ${copy}.gz PARENT_SCOPE)
  install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

# One driver in drivers/<name>: its library, and the custom.ini naming its class id.
function(tavra_install_driver name target guid component)
  install(TARGETS ${target} LIBRARY DESTINATION ${tavra_drivers}/${name} COMPONENT ${component})
  if(guid)
    file(WRITE ${tavra_generated}/drivers/${name}/custom.ini
      "; The USB audio driver's control interface: ${name}.\n[Driver]\nInterfaceGUID = ${guid}\n")
    install(FILES ${tavra_generated}/drivers/${name}/custom.ini DESTINATION ${tavra_drivers}/${name} COMPONENT ${component})
  endif()
endfunction()

# The packages' documents: the copyright file and the changelog, in each package's documentation folder.
function(tavra_install_documents package component)
  install(FILES ${tavra_source}/copyright DESTINATION share/doc/${package} COMPONENT ${component})
  tavra_install_compressed(${tavra_source}/changelog share/doc/${package} changelog ${component})
  set(tavra_compressed ${tavra_compressed} PARENT_SCOPE)
endfunction()

#
# tavra-desktop
#
install(TARGETS MaronelDeviceManager tavra_control MaronelDFU RUNTIME DESTINATION ${tavra_programs} COMPONENT desktop)
tavra_install_launcher(maronel-device-manager ${tavra_programs} MaronelDeviceManager desktop)
tavra_install_launcher(tavra-control ${tavra_programs} "TAVRA Control" desktop)
tavra_install_launcher(maronel-dfu ${tavra_programs} MaronelDFU desktop)
foreach(page maronel-device-manager tavra-control maronel-dfu)
  tavra_install_compressed(${tavra_source}/man/${page}.1 share/man/man1 ${page}.1 desktop)
endforeach()

# The Stream Deck plug-in's package folder as the build makes it; its program from the target, so that its
# symbols are kept apart as every other binary's (the folder's copy names a debug file of the build).
get_filename_component(tavra_streamdeck_folder ${TAVRA_STREAMDECK_BUILT_PACKAGE_DIR} NAME)
install(DIRECTORY ${TAVRA_STREAMDECK_BUILT_PACKAGE_DIR} DESTINATION ${tavra_programs} COMPONENT desktop
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN TAVRAControlSD EXCLUDE)
install(TARGETS TAVRAControlSD RUNTIME DESTINATION ${tavra_programs}/${tavra_streamdeck_folder} COMPONENT desktop)

tavra_driver_guid(tavra_simulated_guid TAVRA_USBAUDIO_SIM_GUID)
tavra_driver_guid(tavra_usb_guid TAVRA_USBAUDIO_LINUX_GUID)
set(tavra_registry "; The registry values the installed programs read (registry.reg beside them links here).\n")
string(APPEND tavra_registry "[HKEY_CLASSES_ROOT\\CLSID\\${tavra_simulated_guid}\\InprocServer32]\n"
  "@=\"${tavra_prefix}/${tavra_drivers}/simulated/$<TARGET_FILE_NAME:tavra_usbaudio_sim>\"\n\"ThreadingModel\"=\"Both\"\n")
if(TARGET tavra_usbaudio_linux)
  if(NOT tavra_usb_guid)
    message(WARNING "tavra_usbaudio_linux has no class id (TAVRA_USBAUDIO_LINUX_GUID): the packages install it unregistered")
  endif()
  tavra_install_driver(usb tavra_usbaudio_linux "${tavra_usb_guid}" desktop)
  if(tavra_usb_guid)
    string(APPEND tavra_registry "[HKEY_CLASSES_ROOT\\CLSID\\${tavra_usb_guid}\\InprocServer32]\n"
      "@=\"${tavra_prefix}/${tavra_drivers}/usb/$<TARGET_FILE_NAME:tavra_usbaudio_linux>\"\n\"ThreadingModel\"=\"Both\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maronel\\UsbAudioDrivers]\n\"usb\"=\"${tavra_usb_guid}\"\n")
  endif()
endif()
file(GENERATE OUTPUT ${tavra_generated}/registry.reg CONTENT "${tavra_registry}")
install(FILES ${tavra_generated}/registry.reg DESTINATION ${tavra_data} COMPONENT desktop)
tavra_install_link(${tavra_programs}/registry.reg ../../share/tavra-desktop/registry.reg desktop)

# The udev rule of scripts/install-udev-rule.sh, for this build's vendor id (sysfs's four lower-case digits).
math(EXPR tavra_vendor "${TAVRA_USB_VENDOR_ID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" tavra_vendor "${tavra_vendor}")
string(LENGTH "${tavra_vendor}" tavra_vendor_digits)
while(tavra_vendor_digits LESS 4)
  string(PREPEND tavra_vendor 0)
  math(EXPR tavra_vendor_digits "${tavra_vendor_digits} + 1")
endwhile()
string(TOLOWER "${tavra_vendor}" TAVRA_USB_VENDOR_ID_DIGITS)
file(READ ${CMAKE_SOURCE_DIR}/platform/linux/udev/70-tavra.rules.in tavra_rule)
string(REPLACE "@TAVRA_USB_VENDOR_ID@" "${TAVRA_USB_VENDOR_ID_DIGITS}" tavra_rule "${tavra_rule}")
# What the earlier scripts/install-udev-rule.sh wrote to /etc/udev/rules.d/70-tavra.rules for this vendor id
# (their templates, maintainer/script-rules, trailing line breaks made one), which masks the package's rule of
# that name: the postinst moves such a file aside (byte for byte one of them, nothing an administrator changed).
set(TAVRA_OLD_SCRIPT_RULES "")
file(GLOB tavra_script_rules ${CMAKE_CURRENT_LIST_DIR}/maintainer/script-rules/*.rules.in)
foreach(old_template IN LISTS tavra_script_rules)
  file(READ ${old_template} old_rule)
  string(REPLACE "@TAVRA_USB_VENDOR_ID@" "${TAVRA_USB_VENDOR_ID_DIGITS}" old_rule "${old_rule}")
  string(REGEX REPLACE "\n+$" "" old_rule "${old_rule}")
  string(APPEND TAVRA_OLD_SCRIPT_RULES "    cat >\"$script_rule\" <<'RULE'\n${old_rule}\nRULE\n"
         "    cmp -s \"$old_rule\" \"$script_rule\" && written_by_script=1\n")
endforeach()
string(REPLACE "Installed by scripts/install-udev-rule.sh" "Installed by the tavra-desktop package" tavra_rule "${tavra_rule}")
# The package's rule also has the user's systemd start the device server's unit for the device (only the
# package installs the unit): a device plugged, or plugged again after the server ended, is served.
set(tavra_server_unit maronel-device-manager.service)
string(REPLACE "TAG+=\"uaccess\"" "TAG+=\"uaccess\", TAG+=\"systemd\", ENV{SYSTEMD_USER_WANTS}+=\"${tavra_server_unit}\""
       tavra_systemd_rule "${tavra_rule}")
if(tavra_systemd_rule STREQUAL tavra_rule)
  message(FATAL_ERROR "platform/linux/udev/70-tavra.rules.in has no TAG+=\"uaccess\" for the systemd keys to join")
endif()
file(WRITE ${tavra_generated}/70-tavra.rules "${tavra_systemd_rule}")
install(FILES ${tavra_generated}/70-tavra.rules DESTINATION lib/udev/rules.d COMPONENT desktop)
install(FILES ${tavra_source}/systemd/${tavra_server_unit} DESTINATION lib/systemd/user COMPONENT desktop)
# The unit's condition: one of the maker's devices plugged in.
configure_file(${tavra_source}/systemd/maker-device-plugged.in ${tavra_generated}/maker-device-plugged @ONLY)
install(PROGRAMS ${tavra_generated}/maker-device-plugged DESTINATION ${tavra_programs} COMPONENT desktop)
# The autostart entry's start of the server: through the unit, as the programs start it (DeviceServerStarter).
set(TAVRA_SERVER_UNIT ${tavra_server_unit})
set(TAVRA_SERVER_PROGRAM ${tavra_prefix}/${tavra_programs}/MaronelDeviceManager)
configure_file(${tavra_source}/systemd/start-device-server.in ${tavra_generated}/start-device-server @ONLY)
install(PROGRAMS ${tavra_generated}/start-device-server DESTINATION ${tavra_programs} COMPONENT desktop)


# Maintainer scripts: udev reads the rule again and replays the maker's plugged devices, so a device plugged
# before the install (or after a purge) is the seat user's at once; nothing where udev does not run.
foreach(script postinst postrm)
  configure_file(${tavra_source}/maintainer/${script}.in ${tavra_generated}/control/desktop/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

install(FILES ${tavra_source}/desktop/com.maronel.TavraControl.desktop ${tavra_source}/desktop/com.maronel.MaronelDFU.desktop
  DESTINATION share/applications COMPONENT desktop)
get_filename_component(tavra_autostart_folder ${tavra_autostart_entry} DIRECTORY)
install(FILES ${tavra_source}/desktop/com.maronel.MaronelDeviceManager.desktop DESTINATION ${tavra_autostart_folder} COMPONENT desktop)
install(FILES ${tavra_source}/metainfo/com.maronel.TavraControl.metainfo.xml DESTINATION share/metainfo COMPONENT desktop)

# Icons: the SVG, and PNG sizes drawn from it by rsvg-convert (librsvg2-bin).
find_program(TAVRA_RSVG_CONVERT rsvg-convert)
set(tavra_icon_files)
foreach(icon IN LISTS tavra_icons)
  install(FILES ${tavra_source}/icons/${icon}.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT desktop)
  foreach(size IN LISTS tavra_icon_sizes)
    set(png ${tavra_generated}/icons/${size}x${size}/${icon}.png)
    list(APPEND tavra_icon_files ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
    if(TAVRA_RSVG_CONVERT)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${tavra_generated}/icons/${size}x${size}
        COMMAND ${TAVRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${tavra_source}/icons/${icon}.svg
        DEPENDS ${tavra_source}/icons/${icon}.svg
        VERBATIM)
    endif()
  endforeach()
endforeach()
if(NOT TAVRA_RSVG_CONVERT)
  set(tavra_icon_files)
  message(STATUS "rsvg-convert not found (librsvg2-bin): the Debian packages cannot be made")
  install(CODE "message(FATAL_ERROR \"The icons are not drawn: install librsvg2-bin (scripts/install-deps.sh) and build again\")"
          COMPONENT desktop)
endif()

tavra_install_documents(tavra-desktop desktop)

# The autostart entry is the one file in /etc: a conffile, so that an administrator's change survives.
file(WRITE ${tavra_generated}/control/desktop/conffiles "${tavra_autostart_entry}\n")

#
# tavra-desktop-simulator
#
tavra_install_driver(simulated tavra_usbaudio_sim "${tavra_simulated_guid}" simulator)
install(TARGETS usbaudio-simd usbaudio-sim-ctl RUNTIME DESTINATION ${tavra_drivers}/simulated COMPONENT simulator)
tavra_install_launcher(usbaudio-sim-ctl ${tavra_drivers}/simulated usbaudio-sim-ctl simulator)
tavra_install_compressed(${tavra_source}/man/usbaudio-sim-ctl.1 share/man/man1 usbaudio-sim-ctl.1 simulator)
foreach(device IN LISTS tavra_simulated_devices)
  install(FILES ${CMAKE_SOURCE_DIR}/platform/usbaudio_sim/devices/${device}.json
    DESTINATION ${tavra_data}/usbaudio-sim-devices COMPONENT simulator)
endforeach()
# The simulator looks for descriptions in usbaudio-sim-devices beside its own file.
tavra_install_link(${tavra_drivers}/simulated/usbaudio-sim-devices ../../../../share/tavra-desktop/usbaudio-sim-devices simulator)
tavra_install_documents(tavra-desktop-simulator simulator)

# Everything the packages hold, built: scripts/package.sh builds this target before it runs cpack.
add_custom_target(tavra_desktop_files ALL DEPENDS ${tavra_compressed} ${tavra_icon_files})
add_custom_target(tavra_packaged)
add_dependencies(tavra_packaged tavra_desktop_files MaronelDeviceManager tavra_control MaronelDFU streamdeck_package
                 TAVRAControlSD tavra_usbaudio_sim usbaudio-simd usbaudio-sim-ctl)
if(TARGET tavra_usbaudio_linux)
  add_dependencies(tavra_packaged tavra_usbaudio_linux)
endif()

#
# CPack: one Debian package per component, dependencies found by dpkg-shlibdeps, binaries stripped with
# their symbols kept beside the packages (SplitDebugSymbols.cmake says why not in -dbgsym packages).
#
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavra-desktop)
set(CPACK_PACKAGE_VENDOR Maronel)
# The packages' own version: it moves with every change of the packages, while the programs' version (the
# server's "version" property, which clients check) stays the project's.
set(TAVRA_PACKAGE_VERSION 1.3.7)
set(CPACK_PACKAGE_VERSION ${TAVRA_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${tavra_prefix})
set(CPACK_COMPONENTS_ALL desktop simulator)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVRA_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${tavra_source}/SplitDebugSymbols.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tavra-desktop)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "control software for the TAVRA monitor controller
TAVRA Desktop sets up and controls the TAVRA immersive-audio monitor
controller and USB audio interface, and its sibling the TAVRA Mini.

This package holds the device server MaronelDeviceManager, which starts at
login, owns the connected devices and publishes them on the local network;
the control program TAVRA Control; the firmware updater MaronelDFU; the
Stream Deck plug-in's package folder; and the udev rule that gives the user
at the seat access to the maker's USB devices and has the user's systemd
start the device server when one of them is plugged in.")
# JUCE opens the X11 libraries by name at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# Programs find the device server through Avahi's DNS-SD daemon; the updater checks the update service's
# certificate against the system's authorities.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "avahi-daemon, ca-certificates")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS tavra-desktop-simulator)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA ${tavra_generated}/control/desktop/conffiles
    ${tavra_generated}/control/desktop/postinst ${tavra_generated}/control/desktop/postrm)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME tavra-desktop-simulator)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION "simulated USB audio devices for TAVRA Desktop
A simulated USB audio driver for TAVRA Desktop's device server and firmware
updater, so that the software can be tried without hardware: usbaudio-sim-ctl
plugs a simulated TAVRA, Lumo or plain Audio Class 2.0 device into them,
changes its front panel and reads the requests it received.")

include(CPack)
cpack_add_component(desktop DISPLAY_NAME "TAVRA Desktop")
cpack_add_component(simulator DISPLAY_NAME "TAVRA Desktop simulated devices" DEPENDS desktop)
