# Installing and packaging: `cmake --install BUILD --prefix P` puts the program in P/bin, its media in
# P/share/lumaris (found relative to the program), a manual page made from its --help, a desktop entry
# and an icon; `cpack -G DEB` (or the `package` target) makes a Debian package of the same files.
include(GNUInstallDirs)
# A package is made from what was built: packaging never starts a build of everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(pkg_dir ${CMAKE_BINARY_DIR}/packaging)
set(media_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

install(TARGETS lumaris RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${media_dir}/Lumaris.mp3 ${media_dir}/fight1.avi ${media_dir}/fight2.avi
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lumaris)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumaris.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the title card's middle square.
add_executable(make-icon ${CMAKE_SOURCE_DIR}/tools/MakeIcon.cpp)
target_link_libraries(make-icon PRIVATE lumaris_toolkit)
set_target_properties(make-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${pkg_dir}/lumaris.png
  COMMAND make-icon ${LUMARIS_ASSET_DIR}/tovik_load.bmp 256 ${pkg_dir}/lumaris.png
  DEPENDS make-icon ${LUMARIS_ASSET_DIR}/tovik_load.bmp
  COMMENT "Making the icon from the title card" VERBATIM)
install(FILES ${pkg_dir}/lumaris.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The manual page: the program's own --help, with the sections help cannot hold (keys, files). The page's
# description is lumaris.h2m's alone (help2man would add the help's first line to it), and its EXIT STATUS
# is a section of its own: help2man would also keep the help's "Exit status:" paragraph as a part of the
# examples, so that paragraph goes, up to the next section or part.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  add_custom_command(OUTPUT ${pkg_dir}/lumaris.6
    COMMAND ${HELP2MAN} --section=6 --no-info --version-string=${PROJECT_VERSION} "--name=a real-time 3D demo"
            --include=${CMAKE_SOURCE_DIR}/packaging/lumaris.h2m --output=${pkg_dir}/lumaris.6 $<TARGET_FILE:lumaris>
    COMMAND sed -i -e "/^\\.SS \"Exit status:\"$/,/^\\.S[HS] /{/^\\.S[HS] /!d;/^\\.SS \"Exit status:\"$/d;}"
            ${pkg_dir}/lumaris.6
    DEPENDS lumaris ${CMAKE_SOURCE_DIR}/packaging/lumaris.h2m
    COMMENT "Making the manual page" VERBATIM)
  install(FILES ${pkg_dir}/lumaris.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  set(man_page ${pkg_dir}/lumaris.6)
else()
  message(WARNING "help2man not found (scripts/install-deps.sh installs it): no manual page")
endif()

# Debian wants every package to carry its copyright and a compressed changelog.
set(LUMARIS_MAINTAINER "Lumaris developers <lumaris@example.org>")
# Written only when its text changes: an up-to-date build has nothing to compress again.
file(CONFIGURE OUTPUT ${pkg_dir}/changelog CONTENT "lumaris (${PROJECT_VERSION}) unstable; urgency=low

  * Packaged with CPack.

 -- ${LUMARIS_MAINTAINER}  Tue, 15 Dec 2026 00:00:00 +0000
" @ONLY)
add_custom_command(OUTPUT ${pkg_dir}/changelog.gz
  COMMAND gzip -9nkf ${pkg_dir}/changelog
  DEPENDS ${pkg_dir}/changelog
  COMMENT "Compressing the package's changelog" VERBATIM)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${pkg_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumaris)
add_custom_target(lumaris_install_files ALL DEPENDS ${pkg_dir}/lumaris.png ${man_page} ${pkg_dir}/changelog.gz)

# The package: dependencies from the binary's libraries (dpkg-shlibdeps), plus what it opens at run
# time: GL and EGL (libepoxy and SDL load them), and the GStreamer plug-ins: playbin, uridecodebin,
# videoconvert and appsink (base); AVI, MP3, Matroska and MP4 (good); the AAC and FFV1 encoders (libav);
# x264enc (ugly); ALSA output (alsa).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumaris)
set(CPACK_PACKAGE_VENDOR "Lumaris developers")
set(CPACK_PACKAGE_CONTACT "${LUMARIS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D demo with its music")
set(CPACK_PACKAGE_DESCRIPTION "Lumaris plays a 185-second real-time 3D production: bump-mapped,
environment-mapped meshes, a video playing on a television, glow, blur and
stripe effects, in step with its music and driven by a built-in XML script.
It can also record the production to a video file, render stills and measure
frame times, and carries the tools its composers use.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-alsa")
# A capture's AAC goes through voaacenc where it is installed, else through libav with 35 MB more resident.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-bad")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian installs manual pages compressed; a plain install keeps lumaris.6 as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/CompressManPages.cmake)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)

if(LUMARIS_TESTS)
  add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/package/package-test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES RESOURCE_LOCK package TIMEOUT 600 ENVIRONMENT LUMARIS_GL_DEBUG=1)
  if(HELP2MAN)
    # The page as built: one description, one EXIT STATUS, every key the render window takes.
    add_test(NAME ManualPage COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/manpage-test.sh ${CMAKE_BINARY_DIR}
             ${CMAKE_SOURCE_DIR})
  endif()
endif()
