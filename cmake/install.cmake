# Installation and the Debian package. The program works in its current directory, so
# menus start it through dorsval-start, which enters the user's data directory first.
include(GNUInstallDirs)

set(DORSVAL_APP_ID org.dorsval.Dorsval)

install(TARGETS dorsval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS dorsval_statistics LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dorsval)
install(PROGRAMS packaging/dorsval-start DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${DORSVAL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${DORSVAL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/dorsval.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Tariff files to copy as tarife.txt: the built-in table and a made-up plan in euros.
install(FILES examples/tarife-eingebaut.txt examples/tarife-beispiel.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/hicolor/${size}x${size}/apps/dorsval.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorsval)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Dorsval developers")
set(CPACK_PACKAGE_CONTACT "The Dorsval developers <dorsval@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone charge meter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "telephone charge meter
Dorsval (Gebührenwart) counts the charge units of a telephone call in real time
from a built-in tariff schedule or tariffs of the user's own, keeps a plain-text
logbook of the calls and a small phone book, and dials numbers through a
Hayes-compatible modem.")
set(CPACK_DEBIAN_PACKAGE_NAME dorsval)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Linked libraries are found by dpkg-shlibdeps. What the program loads at run time is not:
# libsndfile and the PulseAudio client (opened at the first alarm; the client library only,
# the desktop brings its own sound server), the SVG icon engine, the platform plugins
# (libqt6gui6 carries xcb and merely recommends the rest), the fonts of the fixed layout and
# xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsndfile1, libpulse0, libqt6svg6, qt6-qpa-plugins, fonts-liberation, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
