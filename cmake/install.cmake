# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package. The program works in its current directory, so
# menus start it through dorsval-start, which enters the user's data directory first.
# The version is the project's (CMakeLists.txt); the metainfo, the changelog and the
# manual pages take it from there.
include(GNUInstallDirs)

set(DORSVAL_APP_ID org.dorsval.dorsval)
set(DORSVAL_RELEASE_DATE 2026-12-20)
execute_process(COMMAND date -u -R -d "${DORSVAL_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE DORSVAL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(DORSVAL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/dorsval)
set(pkgdir ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# --- program, starter, menu entry, icons ------------------------------------------------
install(TARGETS dorsval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS dorsval_statistics LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dorsval)
install(PROGRAMS packaging/dorsval-start DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${DORSVAL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(packaging/${DORSVAL_APP_ID}.metainfo.xml.in
               ${pkgdir}/${DORSVAL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${pkgdir}/${DORSVAL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/dorsval.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Tariff files to copy as tarife.txt: the built-in table and two made-up plans in euros.
install(FILES examples/tarife-eingebaut.txt examples/tarife-beispiel.txt
              examples/tarife-callbycall.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/hicolor/${size}x${size}/apps/dorsval.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# --- documentation: copyright, changelog, manual pages ----------------------------------
# Debian wants the changelog and the manual pages compressed, without a time stamp.
install(FILES packaging/copyright DESTINATION ${DORSVAL_DOCDIR})
set(DORSVAL_GZIPPED)
# Each page is configured to a path of its own: the English and the German page share a name.
function(dorsval_gzip template out)
  configure_file(${template} ${out} @ONLY)
  add_custom_command(OUTPUT ${out}.gz
                     COMMAND gzip -9nc ${out} > ${out}.gz
                     DEPENDS ${out} VERBATIM)
  set(DORSVAL_GZIPPED ${DORSVAL_GZIPPED} ${out}.gz PARENT_SCOPE)
endfunction()
dorsval_gzip(packaging/changelog.in ${pkgdir}/changelog)
install(FILES ${pkgdir}/changelog.gz DESTINATION ${DORSVAL_DOCDIR})
foreach(lang "" de)
  foreach(page dorsval dorsval-start)
    set(out ${pkgdir}/man/${lang}/${page}.1)
    file(MAKE_DIRECTORY ${pkgdir}/man/${lang})
    dorsval_gzip(docs/man/${lang}/${page}.1 ${out})
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  endforeach()
endforeach()
add_custom_target(dorsval_docs ALL DEPENDS ${DORSVAL_GZIPPED})

# --- the Debian package -----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorsval)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Dorsval developers")
set(CPACK_PACKAGE_CONTACT "The Dorsval developers <dorsval@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone charge meter")
# The summary is the synopsis line; this is the long description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Dorsval (Gebührenwart) counts the charge units of a telephone call in real
time from a built-in tariff schedule or tariffs of the user's own, keeps a
plain-text logbook of the calls and a small phone book, and dials numbers
through a Hayes-compatible modem.")
set(CPACK_DEBIAN_PACKAGE_NAME dorsval)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Linked libraries (the Qt libraries, libQt6Svg and the statistics' libQt6Charts with them)
# are found by dpkg-shlibdeps.
# What the program loads at run time is not: libsndfile and the PulseAudio client (opened
# at the first alarm; the client library only, the desktop brings its own sound server),
# the platform plugins (libqt6gui6 carries xcb and merely recommends the rest), the fonts
# of the fixed layout, xdg-open (also for tel: links), libsecret, which Qt Keychain opens
# to reach the desktop's secret store, and Qt's German texts (read from Qt's translations
# folder).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsndfile1, libpulse0, qt6-qpa-plugins, fonts-liberation, xdg-utils, libsecret-1-0, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
