# Install rules and the Debian package (cmake --build build --target package, or
# ./tools/make-deb.sh).
#
# The programs read their clips, icons and manual beside the executable, so the executables and
# the files of data/ stay together in one program folder, /opt/guiheng. Launchers in /usr/bin,
# menu entries, icons and AppStream data go to the usual freedesktop places. A program that is not
# part of this build tree is simply left out.

set(SUITE_APP_ID_PREFIX "cn.guiheng" CACHE STRING
    "Reverse-DNS prefix of the desktop and AppStream ids")
set(SUITE_PACKAGE_MAINTAINER "GuiHeng developers <guiheng-dev@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(SUITE_PROGRAM_DIR opt/guiheng)
set(SUITE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${SUITE_PACKAGING_DIR})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(suite_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Clips, manual and the icons the windows show, without the build-tree menu entries.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${SUITE_PROGRAM_DIR}
        FILE_PERMISSIONS ${suite_file_permissions}
        PATTERN "*.desktop" EXCLUDE)

set(suite_keywords_Jury "Keywords=scoring;judges;review;ranking;\nKeywords[zh_CN]=评审;评分;评委;排名;\n")
set(suite_keywords_Curfew
    "Keywords=shutdown;timer;reminder;chime;schedule;\nKeywords[zh_CN]=定时;关机;提醒;报时;管控;\n")
set(suite_keywords_Timing "Keywords=meeting;timer;speech;clock;\nKeywords[zh_CN]=会议;计时;报时;发言;\n")

# Every executable built from the programs' own folders goes into the program folder, the
# programs' helpers (started from beside the program) as well as the programs; tests, benchmarks
# and tools stay out. The list is also written for the package test, which checks that the
# package holds each of them.
function(suite_collect_executables dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    suite_collect_executables(${subdir} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
set(suite_program_executables "")
get_property(suite_top_dirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(dir ${suite_top_dirs})
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${dir})
  if(NOT relative MATCHES "^(tests|bench|tools)(/|$)")
    suite_collect_executables(${dir} suite_program_executables)
  endif()
endforeach()
list(REMOVE_DUPLICATES suite_program_executables)
set(suite_executable_names "")
foreach(target ${suite_program_executables})
  install(TARGETS ${target} RUNTIME DESTINATION ${SUITE_PROGRAM_DIR})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(APPEND suite_executable_names "${name}\n")
endforeach()
file(WRITE ${SUITE_PACKAGING_DIR}/program-executables.txt "${suite_executable_names}")

set(suite_conffiles "")
foreach(program Jury Curfew Timing)
  if(NOT TARGET ${program})
    continue()
  endif()
  string(TOLOWER ${program} lower)
  set(launcher guiheng-${lower})
  set(app_id ${SUITE_APP_ID_PREFIX}.${program})

  # /usr/bin and /opt are different top-level folders, so the link is absolute.
  file(CREATE_LINK /${SUITE_PROGRAM_DIR}/${program} ${SUITE_PACKAGING_DIR}/${launcher} SYMBOLIC)
  install(FILES ${SUITE_PACKAGING_DIR}/${launcher} DESTINATION usr/bin)

  # A short manual page for the launcher, compressed as Debian asks (gzip -9n).
  string(TOUPPER ${launcher} SUITE_LAUNCHER_UPPER)
  set(SUITE_LAUNCHER ${launcher})
  set(SUITE_PROGRAM ${program})
  file(STRINGS ${CMAKE_SOURCE_DIR}/data/${lower}.desktop SUITE_LAUNCHER_SUMMARY
       REGEX "^GenericName=" LIMIT_COUNT 1)
  string(REGEX REPLACE "^GenericName=" "" SUITE_LAUNCHER_SUMMARY "${SUITE_LAUNCHER_SUMMARY}")
  string(TOLOWER "${SUITE_LAUNCHER_SUMMARY}" SUITE_LAUNCHER_SUMMARY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.1.in ${SUITE_PACKAGING_DIR}/${launcher}.1
                 @ONLY)
  execute_process(COMMAND gzip -9nf ${SUITE_PACKAGING_DIR}/${launcher}.1)
  install(FILES ${SUITE_PACKAGING_DIR}/${launcher}.1.gz DESTINATION usr/share/man/man1
          PERMISSIONS ${suite_file_permissions})

  # The installed menu entry starts the launcher on PATH; the icon name is the freedesktop one.
  file(READ ${CMAKE_SOURCE_DIR}/data/${lower}.desktop entry)
  string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${launcher}" entry "${entry}")
  string(REGEX REPLACE "\nTryExec=[^\n]*" "\nTryExec=${launcher}" entry "${entry}")
  string(REGEX REPLACE "\nIcon=[^\n]*" "\nIcon=${launcher}" entry "${entry}")
  # Search words of the menu, in English and Chinese.
  if(NOT entry MATCHES "\nKeywords=")
    string(APPEND entry "${suite_keywords_${program}}")
  endif()
  file(WRITE ${SUITE_PACKAGING_DIR}/${app_id}.desktop "${entry}")
  install(FILES ${SUITE_PACKAGING_DIR}/${app_id}.desktop DESTINATION usr/share/applications
          PERMISSIONS ${suite_file_permissions})

  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${lower}.png
          DESTINATION usr/share/icons/hicolor/64x64/apps RENAME ${launcher}.png
          PERMISSIONS ${suite_file_permissions})
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${lower}.svg
          DESTINATION usr/share/icons/hicolor/scalable/apps RENAME ${launcher}.svg
          PERMISSIONS ${suite_file_permissions})

  # The AppStream data lists the menu entry's categories, so it validates on its own as well.
  string(REGEX MATCH "\nCategories=([^\n]*)" categories "${entry}")
  string(REGEX REPLACE ";$" "" categories "${CMAKE_MATCH_1}")
  set(SUITE_APP_CATEGORIES "")
  foreach(category ${categories})
    string(APPEND SUITE_APP_CATEGORIES "    <category>${category}</category>\n")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${lower}.metainfo.xml.in
                 ${SUITE_PACKAGING_DIR}/${app_id}.metainfo.xml @ONLY)
  install(FILES ${SUITE_PACKAGING_DIR}/${app_id}.metainfo.xml DESTINATION usr/share/metainfo
          PERMISSIONS ${suite_file_permissions})

  # The timed tasks only run while Curfew runs, so it starts with every log-in.
  if(program STREQUAL "Curfew")
    set(autostart ${SUITE_PACKAGING_DIR}/autostart/${launcher}.desktop)
    file(WRITE ${autostart} "${entry}X-GNOME-Autostart-enabled=true\n")
    install(FILES ${autostart} DESTINATION etc/xdg/autostart
            PERMISSIONS ${suite_file_permissions})
    string(APPEND suite_conffiles "/etc/xdg/autostart/${launcher}.desktop\n")
  endif()
endforeach()

# Debian's documentation files: copyright, the native changelog (gzip -9n as policy asks) and the
# note to lintian about the program folder.
set(SUITE_DOC_DIR usr/share/doc/guiheng)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${SUITE_PACKAGING_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${SUITE_PACKAGING_DIR}/changelog)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${SUITE_PACKAGING_DIR}/changelog.gz
        DESTINATION ${SUITE_DOC_DIR} PERMISSIONS ${suite_file_permissions})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION usr/share/lintian/overrides RENAME guiheng
        PERMISSIONS ${suite_file_permissions})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME guiheng)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-site scoring, timed tasks and meeting timer")
set(CPACK_PACKAGE_DESCRIPTION "Three desktop programs with a Simplified Chinese interface: Jury scores
review items by a panel of judges, ranks, prints and announces the results;
Curfew shuts down, restarts, locks, reminds and chimes at set times from the
notification area; Timing times a speaker with half-time, advance and
time-up notices.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked, so dpkg-shlibdeps cannot see them: the Chinese standard
# buttons, the fonts of the Chinese interface, the opener of the manual and exported files, and
# Qt's Wayland platform, without which a Wayland session falls back to Xwayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
if(suite_conffiles)
  file(WRITE ${SUITE_PACKAGING_DIR}/conffiles "${suite_conffiles}")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SUITE_PACKAGING_DIR}/conffiles)
endif()
include(CPack)
