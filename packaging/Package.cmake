# Two Debian packages made by cpack (cd build/<preset> && cpack):
#   majlecteur      the tool in /opt/majlecteur with its firmware images and default GALSS
#                   set, a menu entry with its icon, a man page, /usr/bin/MajLecteur
#   vorlan-galss    the reader side, as a health software package would install it: a
#                   Windows directory template (the GALSS set and atlw32.dll) in
#                   /opt/vorlan-galss/windows, and the emulated reader with its probe

set(pkg_dir ${CMAKE_CURRENT_LIST_DIR})
set(tool_home /opt/majlecteur)
set(galss_home /opt/vorlan-galss)

# The tool.
install(TARGETS MajLecteur RUNTIME DESTINATION ${tool_home} COMPONENT tool)
install(FILES ${CMAKE_BINARY_DIR}/bin/KOTA0301.TRS ${CMAKE_BINARY_DIR}/bin/KOTA0211.TRS
              ${CMAKE_BINARY_DIR}/bin/KOTA0298.TRS
        DESTINATION ${tool_home} COMPONENT tool)
# The server keeps its mode; the libraries are read, not run.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/defaultgalss/ DESTINATION ${tool_home}/defaultgalss
        USE_SOURCE_PERMISSIONS COMPONENT tool
        PATTERN "*.dll" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ${tool_home}/MajLecteur \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/MajLecteur\" SYMBOLIC)"
        COMPONENT tool)
install(FILES ${pkg_dir}/majlecteur.desktop DESTINATION share/applications COMPONENT tool)
# The default set is copied in as files: cpack's stripping passes it by.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  file(GLOB objects \"\$ENV{DESTDIR}${tool_home}/defaultgalss/*.dll\" \"\$ENV{DESTDIR}${tool_home}/defaultgalss/*.exe\")
  foreach(object \${objects})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${object})
  endforeach()
endif()" COMPONENT tool)
foreach(size 16 32 48 256)
  install(FILES ${pkg_dir}/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME majlecteur.png COMPONENT tool)
endforeach()
# A man page for each program on PATH, each in its program's package.
set(man_pages)
foreach(page MajLecteur:tool galss-ports:readerside atlw32-probe:readerside)
  string(REPLACE ":" ";" page ${page})
  list(GET page 0 program)
  list(GET page 1 component)
  set(man_page ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz)
  # Its header names the package's version as the build has it.
  configure_file(${pkg_dir}/${program}.1 ${CMAKE_BINARY_DIR}/packaging/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${man_page}
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/${program}.1 > ${man_page}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${program}.1)
  list(APPEND man_pages ${man_page})
  install(FILES ${man_page} DESTINATION share/man/man1 COMPONENT ${component})
endforeach()
add_custom_target(majlecteur_man_page ALL DEPENDS ${man_pages})

# Each package's copyright, changelog and lintian overrides.
foreach(component tool readerside)
  if(component STREQUAL tool)
    set(package majlecteur)
  else()
    set(package vorlan-galss)
  endif()
  set(PACKAGE ${package})
  # The changelog's entry is of the version the build makes.
  configure_file(${pkg_dir}/changelog ${CMAKE_BINARY_DIR}/packaging/${package}/changelog @ONLY)
  configure_file(${pkg_dir}/lintian-overrides ${CMAKE_BINARY_DIR}/packaging/${package}/lintian-overrides @ONLY)
  set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/${package}/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${package}/changelog)
  add_custom_target(${package}_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${pkg_dir}/copyright ${changelog_gz} DESTINATION share/doc/${package} COMPONENT ${component})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${package}/lintian-overrides DESTINATION share/lintian/overrides
          RENAME ${package} COMPONENT ${component})
endforeach()

# The reader side.
install(TARGETS galsvw32 RUNTIME DESTINATION ${galss_home}/windows COMPONENT readerside)
install(TARGETS galcl galin galss_client pssin ssv atlw32 LIBRARY DESTINATION ${galss_home}/windows
        COMPONENT readerside)
install(FILES ${PROJECT_SOURCE_DIR}/readerside/galss-layer/galss.ini DESTINATION ${galss_home}/windows
        COMPONENT readerside)
install(TARGETS reader-emulator atlw32-probe galss-ports RUNTIME DESTINATION ${galss_home}/bin COMPONENT readerside)
# The two line tools on PATH; the emulator stays in its folder, for trials.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  foreach(program galss-ports atlw32-probe)
    file(CREATE_LINK ${galss_home}/bin/\${program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\" SYMBOLIC)
  endforeach()"
        COMPONENT readerside)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MajLecteur maintainers <majlecteur@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool readerside)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME majlecteur)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "VORLAN card reader software update tool\nThe tool that takes a VORLAN reader to version 3.00, or back to 2.10,\nthrough the GALSS layer and the reader service library of the PC.")
# The dialog font: the bitmap face of fonts-wine, Liberation where a size has no strike.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "fonts-wine, fonts-liberation")
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS vorlan-galss)
set(CPACK_DEBIAN_READERSIDE_PACKAGE_NAME vorlan-galss)
set(CPACK_DEBIAN_READERSIDE_DESCRIPTION
    "GALSS channel layer, reader service library and emulated VORLAN reader\nWhat a health software package installs to reach the reader: the GALSS\nserver and libraries, galss.ini and atlw32.dll, in a Windows directory\ntemplate; with an emulated reader on a pseudo-terminal for trials.")
include(CPack)

# Installing the packages into a throw-away root and running the tool from there.
if(COMMAND add_scenario_test)
  add_scenario_test(package_tests TIMEOUT 240 LOCK cpack SOURCES ${pkg_dir}/tests/PackageTest.cpp LIBS scenario_support)
  target_compile_definitions(package_tests PRIVATE PACKAGE_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                                   PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   PACKAGE_HARDENED=$<BOOL:${DEBIAN_HARDENING}>)
  add_dependencies(package_tests majlecteur_man_page e2e_scenario_tests)
endif()
