# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening a Debian package is expected to carry: position-independent executable,
# read-only relocations bound at start, fortified libc calls, stack protector and
# control-flow protection. Fortification needs an optimised build.
option(DORSVAL_HARDENING "Build with the usual hardening flags" ON)
if(DORSVAL_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Level 3 also checks the calls whose buffer size is known only at run time (most of
  # ours: reads and copies into containers).
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # All our code is built with -fcf-protection, but the C library's start files carry no
  # control-flow marker here, which would drop it from the program: mark the program.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_link_options(-Wl,-z,ibt -Wl,-z,shstk)
  endif()
endif()
