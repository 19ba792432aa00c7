# The WebView2 SDK, restored from NuGet outside the checkout. DORVEX_WEBVIEW2_SDK names the
# package's folder (the one holding build/native); it is taken from the environment when not set.
# Defines the interface target dorvex::webview2_sdk (the header, as a system header, with the
# one-line EventToken.h that Debian's mingw-w64 spells in lower case), DORVEX_WEBVIEW2_HEADER and
# DORVEX_WEBVIEW2_LOADER_DLL, or nothing when no SDK is there.
if(NOT DORVEX_WEBVIEW2_SDK AND DEFINED ENV{DORVEX_WEBVIEW2_SDK})
  set(DORVEX_WEBVIEW2_SDK "$ENV{DORVEX_WEBVIEW2_SDK}")
endif()
set(DORVEX_WEBVIEW2_SDK "${DORVEX_WEBVIEW2_SDK}" CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(_wv2_include "${DORVEX_WEBVIEW2_SDK}/build/native/include")
if(NOT DORVEX_WEBVIEW2_SDK OR NOT EXISTS "${_wv2_include}/WebView2.h")
  message(STATUS "WebView2 SDK not found (DORVEX_WEBVIEW2_SDK); the WebView2 backend is not built")
  return()
endif()
set(DORVEX_WEBVIEW2_HEADER "${_wv2_include}/WebView2.h")
set(DORVEX_WEBVIEW2_LOADER_DLL "${DORVEX_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
set(_wv2_shim "${CMAKE_BINARY_DIR}/webview2-shim")
file(MAKE_DIRECTORY "${_wv2_shim}")
file(WRITE "${_wv2_shim}/EventToken.h" "#include <eventtoken.h>\n")
file(STRINGS "${_wv2_include}/WebView2EnvironmentOptions.h" _wv2_version_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]+" DORVEX_WEBVIEW2_TARGET_VERSION "${_wv2_version_line}")
if(NOT DORVEX_WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "${_wv2_include}/WebView2EnvironmentOptions.h names no target browser version")
endif()
add_library(dorvex_webview2_sdk INTERFACE)
target_include_directories(dorvex_webview2_sdk SYSTEM INTERFACE "${_wv2_shim}" "${_wv2_include}")
target_compile_definitions(dorvex_webview2_sdk INTERFACE
                           "DORVEX_WEBVIEW2_TARGET_VERSION=L\"${DORVEX_WEBVIEW2_TARGET_VERSION}\"")
add_library(dorvex::webview2_sdk ALIAS dorvex_webview2_sdk)
