# What `cmake --install` puts beside the three programs (their install(TARGETS)
# rules sit with the targets): the desktop entry, the icon, the AppStream
# metainfo, the manual pages and the package documents. The window's pictures
# and pages are compiled into the program, so there is no data folder.

set(KESTRANI_APP_ID "example.kestrani.Kestrani" CACHE STRING
  "AppStream id of the desktop program (reverse DNS)")
set(KESTRANI_MAINTAINER "Kestrani maintainers <maintainers@kestrani.example>" CACHE STRING
  "Maintainer named in the package and its changelog")
set(KESTRANI_SCREENSHOT_BASE "https://kestrani.example/screenshots" CACHE STRING
  "Address under which docs/screenshots/*.png are published")

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(resources_dir ${PROJECT_SOURCE_DIR}/src/shell/ui/resources)

# Manual pages, made from each program's --help at build time so that they
# follow the options; rebuilt whenever a program is.
find_program(KESTRANI_HELP2MAN help2man)
find_program(KESTRANI_GZIP gzip)
set(manpages_default ON)
if(KESTRANI_SANITIZE OR KESTRANI_FUZZ OR CMAKE_CROSSCOMPILING)
  set(manpages_default OFF) # the programs cannot run cleanly at build time there
endif()
option(KESTRANI_MANPAGES "Make the manual pages with help2man" ${manpages_default})
if(KESTRANI_MANPAGES AND (NOT KESTRANI_HELP2MAN OR NOT KESTRANI_GZIP))
  message(WARNING "help2man or gzip not found: no manual pages (bash scripts/setup installs them)")
  set(KESTRANI_MANPAGES OFF)
endif()

# The pages carry the release's date, not the build's.
execute_process(COMMAND date -u -d "${KESTRANI_RELEASE_DATE}" +%s
  OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)

# kestrani_manpage(TARGET summary [INCLUDE file.h2m] [COMMANDS a b c])
set(kestrani_manpage_files "")
function(kestrani_manpage target summary)
  cmake_parse_arguments(ARG "" "INCLUDE" "COMMANDS" ${ARGN})
  set(page ${packaging_out}/man/${target}.1.gz)
  set(depends ${target} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake)
  set(include_arg "")
  if(ARG_INCLUDE)
    list(APPEND depends ${ARG_INCLUDE})
    set(include_arg -DINCLUDE=${ARG_INCLUDE})
  endif()
  string(REPLACE ";" "," commands "${ARG_COMMANDS}")
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
            "-DSUMMARY=${summary}" -DVERSION=${PROJECT_VERSION} -DHELP2MAN=${KESTRANI_HELP2MAN}
            -DGZIP=${KESTRANI_GZIP} -DOUT_DIR=${packaging_out}/man ${include_arg}
            "-DCOMMANDS=${commands}" -DSOURCE_DATE_EPOCH=${release_epoch}
            -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${depends}
    COMMENT "Manual page ${target}.1"
    VERBATIM)
  set(kestrani_manpage_files ${kestrani_manpage_files} ${page} PARENT_SCOPE)
endfunction()

if(KESTRANI_MANPAGES)
  kestrani_manpage(kestrani-cli "collect wholesale offers and write listing packages"
    INCLUDE ${packaging_dir}/kestrani-cli.h2m COMMANDS collect generate list history demo)
  kestrani_manpage(kestrani-market "marketplace simulator on 127.0.0.1"
    INCLUDE ${packaging_dir}/kestrani-market.h2m)
  if(KESTRANI_GUI)
    kestrani_manpage(kestrani "desktop program for collecting offers and writing listing packages"
      INCLUDE ${packaging_dir}/kestrani.h2m)
  endif()
  add_custom_target(kestrani_manpages ALL DEPENDS ${kestrani_manpage_files})
  install(FILES ${kestrani_manpage_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(KESTRANI_GUI)
  install(FILES ${packaging_dir}/kestrani.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${resources_dir}/kestrani.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${resources_dir}/images/app_icon_${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrani.png)
  endforeach()
  configure_file(${packaging_dir}/kestrani.metainfo.xml.in
    ${packaging_out}/${KESTRANI_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${packaging_out}/${KESTRANI_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The documents a Debian package carries: copyright and a gzipped changelog.
execute_process(COMMAND date -u -R -d "${KESTRANI_RELEASE_DATE}"
  OUTPUT_VARIABLE KESTRANI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${packaging_dir}/changelog.in ${packaging_out}/changelog @ONLY)
if(KESTRANI_GZIP)
  execute_process(COMMAND ${KESTRANI_GZIP} -9 -n -c ${packaging_out}/changelog
    OUTPUT_FILE ${packaging_out}/changelog.gz)
  install(FILES ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
