# Cross-builds for 64-bit Windows with Debian's mingw-w64 (GCC, POSIX thread model, so that
# std::thread and std::mutex work) and runs what it builds through wine.
#
# DORVEX_WINDOWS_SYSROOT names the folder with the cross-built third-party libraries
# (scripts/install-windows-deps prints it); it is taken from the environment when not set.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

if(NOT DORVEX_WINDOWS_SYSROOT AND DEFINED ENV{DORVEX_WINDOWS_SYSROOT})
  set(DORVEX_WINDOWS_SYSROOT "$ENV{DORVEX_WINDOWS_SYSROOT}")
endif()
set(DORVEX_WINDOWS_SYSROOT "${DORVEX_WINDOWS_SYSROOT}" CACHE PATH "Cross-built third-party libraries for Windows")
# try_compile projects see the toolchain file again but not the cache; hand the setting on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DORVEX_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${DORVEX_WINDOWS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's files, never the Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} "${DORVEX_WINDOWS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and winpthreads are linked in, so that the programs import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the test programs through wine.
find_program(DORVEX_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT DORVEX_WINE)
  find_program(DORVEX_WINE NAMES wine64 wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${DORVEX_WINE})
