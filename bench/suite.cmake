# SPDX-License-Identifier: GPL-3.0-or-later
# The meter's benchmarks and the bare Qt program they are measured against. Included from
# bench/CMakeLists.txt, which has found the benchmark package.

# The floor: a bare widgets program with one label, shown and (optionally) ticking.
add_executable(dorsval_floor ${CMAKE_CURRENT_LIST_DIR}/floor/floor.cpp)
target_link_libraries(dorsval_floor PRIVATE Qt6::Widgets Qt6::Network)

# Tick, tariff evaluation and logbook append on the real main window with a fake clock.
if(TARGET dorsval_testsupport)
  add_executable(bench_meter ${CMAKE_CURRENT_LIST_DIR}/bench_meter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bench_tarifffile.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_main.cpp)
  target_link_libraries(bench_meter PRIVATE dorsval_gui dorsval_testsupport benchmark::benchmark)
else()
  message(STATUS "bench_meter needs the test support library: configure with DORSVAL_TESTS=ON")
endif()

# Start-up timing under X for scripts/bench.sh.
find_package(X11 REQUIRED)
add_executable(dorsval_startwatch ${CMAKE_CURRENT_LIST_DIR}/floor/startwatch.cpp)
target_link_libraries(dorsval_startwatch PRIVATE X11::X11)

# The call monitor's timing under X for scripts/bench-callmonitor.sh: a fake router that
# watches the Start button's pixels change (DAMAGE extension, libxdamage-dev).
if(X11_Xdamage_FOUND)
  add_executable(dorsval_callwatch ${CMAKE_CURRENT_LIST_DIR}/floor/callwatch.cpp)
  target_link_libraries(dorsval_callwatch PRIVATE X11::X11 X11::Xdamage)
else()
  message(STATUS "dorsval_callwatch needs libxdamage-dev")
endif()
