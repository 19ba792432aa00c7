# The third-party libraries of the Windows build, from the cross-built sysroot that
# scripts/install-windows-deps makes (DORVEX_WINDOWS_SYSROOT, set by the toolchain file). They are
# static archives; the targets carry the names the Linux build's find modules give, so that the
# rest of the build does not tell the two apart.
if(NOT DORVEX_WINDOWS_SYSROOT OR NOT EXISTS "${DORVEX_WINDOWS_SYSROOT}/.complete")
  message(FATAL_ERROR "The Windows build needs the cross-built libraries: run scripts/install-windows-deps "
                      "and pass the folder it prints as DORVEX_WINDOWS_SYSROOT (environment or -D).")
endif()
set(_sysroot_include "${DORVEX_WINDOWS_SYSROOT}/include")

function(_dorvex_static_library target)
  cmake_parse_arguments(ARG "" "" "ARCHIVES;DEFINES;SYSTEM_LIBS" ${ARGN})
  set(_paths)
  foreach(archive ${ARG_ARCHIVES})
    set(_path "${DORVEX_WINDOWS_SYSROOT}/lib/lib${archive}.a")
    if(NOT EXISTS "${_path}")
      message(FATAL_ERROR "${_path} is missing: run scripts/install-windows-deps again")
    endif()
    list(APPEND _paths "${_path}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_sysroot_include}"
    INTERFACE_LINK_LIBRARIES "${_paths};${ARG_SYSTEM_LIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
endfunction()

# libsodium is built with the stack protector, whose runtime mingw-w64 keeps in libssp.
_dorvex_static_library(PkgConfig::SODIUM ARCHIVES sodium DEFINES SODIUM_STATIC SYSTEM_LIBS ssp)
_dorvex_static_library(PkgConfig::BROTLI ARCHIVES brotlienc-static brotlidec-static brotlicommon-static)
_dorvex_static_library(CURL::libcurl ARCHIVES curl DEFINES CURL_STATICLIB
                       SYSTEM_LIBS ws2_32 crypt32 secur32 bcrypt iphlpapi advapi32)
# Header-only and the same on every system: Debian's nlohmann-json3-dev, reached through a folder
# that holds only it, so that no other header of the build machine can be picked up.
find_path(_nlohmann_include nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_host_headers}")
file(CREATE_LINK "${_nlohmann_include}/nlohmann" "${_host_headers}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_host_headers}")
