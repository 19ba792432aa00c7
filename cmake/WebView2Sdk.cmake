# The WebView2 SDK of the Windows build: the header and the loader DLL from the NuGet package that
# scripts/install-windows-deps restores into the Windows cache (beside the sysroot). The version is
# the one pinned in cmake/webview2/WebView2Sdk.proj; DORVEX_WEBVIEW2_SDK names another folder of the
# package's layout.
#
# Gives WebView2::sdk (the header, as a system include so that its pragmas stay quiet, with the
# EventToken.h that mingw-w64 spells in lower case) and DORVEX_WEBVIEW2_LOADER (the x64 loader DLL,
# which the program loads at run time from its own folder; nothing links it).
file(READ "${PROJECT_SOURCE_DIR}/cmake/webview2/WebView2Sdk.proj" _wv2_project)
string(REGEX MATCH "<DorvexWebView2Version>([^<]+)</DorvexWebView2Version>" _ "${_wv2_project}")
set(DORVEX_WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
get_filename_component(_wv2_cache "${DORVEX_WINDOWS_SYSROOT}" DIRECTORY)
set(DORVEX_WEBVIEW2_SDK "${_wv2_cache}/nuget/microsoft.web.webview2/${DORVEX_WEBVIEW2_VERSION}"
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(_wv2_header "${DORVEX_WEBVIEW2_SDK}/build/native/include/WebView2.h")
set(DORVEX_WEBVIEW2_LOADER "${DORVEX_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
if(NOT EXISTS "${_wv2_header}" OR NOT EXISTS "${DORVEX_WEBVIEW2_LOADER}")
  message(FATAL_ERROR "The Windows build needs the WebView2 SDK ${DORVEX_WEBVIEW2_VERSION} in "
                      "${DORVEX_WEBVIEW2_SDK}: run scripts/install-windows-deps (it restores the package "
                      "with dotnet) or set DORVEX_WEBVIEW2_SDK to the package's folder.")
endif()
add_library(WebView2::sdk INTERFACE IMPORTED GLOBAL)
set_target_properties(WebView2::sdk PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/cmake/webview2/include;${DORVEX_WEBVIEW2_SDK}/build/native/include")
message(STATUS "WebView2 SDK ${DORVEX_WEBVIEW2_VERSION}: ${DORVEX_WEBVIEW2_SDK}")
