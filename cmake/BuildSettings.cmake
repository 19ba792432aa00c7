# Build-time settings of the shell. Nothing of this is read at run time: every value is compiled
# into the program through the generated header <base/build_settings.hpp>.

option(DORVEX_DEV_BUILD "Development build: trusts the local development server's certificate" ON)

set(DORVEX_SERVER_ORIGIN "https://localhost:8443" CACHE STRING
    "The server's base address (scheme, host and optional port)")
# Development key; its secret half lives in tools/devserver/keys for the local server only.
set(_development_pubkey
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0UwQjNGMUI2MzlDNDUzQwpSV1E4Ulp4akd6OExQb004a1NJcTEzWWZQb3pNSURYN2IzVThpNC9YbzJWQ0NwOUtXU1VJajMyeAo=")
set(DORVEX_UPDATER_PUBKEY "${_development_pubkey}"
    CACHE STRING "base64 of the minisign public-key file that update packages must be signed with")
set(DORVEX_LOGIN_TAG "dorvex-login:" CACHE STRING "Domain tag signed before the server's nonce (13 ASCII bytes)")
set(DORVEX_TRUSTED_CERT "" CACHE FILEPATH
    "PEM file of certificates trusted in addition to the system store (development builds only)")

string(LENGTH "${DORVEX_LOGIN_TAG}" _tag_len)
if(NOT _tag_len EQUAL 13 OR NOT DORVEX_LOGIN_TAG MATCHES "^[ -~]+$")
  message(FATAL_ERROR "DORVEX_LOGIN_TAG must be exactly 13 printable ASCII bytes, got '${DORVEX_LOGIN_TAG}'")
endif()
# minisign writes the key's id into the file's comment line without leading zeros, so the file, and
# with it the base64 text, is a few characters shorter for some keys (152 for most).
string(LENGTH "${DORVEX_UPDATER_PUBKEY}" _key_len)
math(EXPR _key_rest "${_key_len} % 4")
if(_key_len LESS 132 OR _key_len GREATER 1024 OR NOT _key_rest EQUAL 0
   OR NOT DORVEX_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=?=?$")
  message(FATAL_ERROR "DORVEX_UPDATER_PUBKEY must be the base64 of a minisign public-key file "
                      "(base64 -w0 key.pub, usually 152 characters), got ${_key_len} characters")
endif()
if(NOT DORVEX_SERVER_ORIGIN MATCHES "^https://")
  message(FATAL_ERROR "DORVEX_SERVER_ORIGIN must be an https address")
endif()

# Anyone can sign with the development key (its secret half is in the repository), and the default
# origin is this computer: a release build with either would update itself from whoever asks.
if(NOT DORVEX_DEV_BUILD)
  if(DORVEX_UPDATER_PUBKEY STREQUAL _development_pubkey)
    message(FATAL_ERROR "A release build needs the vendor's own updater key, not the development key. "
            "Set -DDORVEX_UPDATER_PUBKEY=$(base64 -w0 your-key.pub), the public half of the minisign key "
            "that scripts/release signs with.")
  endif()
  if(DORVEX_SERVER_ORIGIN MATCHES "^https://(localhost|127\\.[0-9.]+|\\[::1\\])(:[0-9]+)?/*$")
    message(FATAL_ERROR "A release build needs the vendor's server, not this computer "
            "(${DORVEX_SERVER_ORIGIN}). Set -DDORVEX_SERVER_ORIGIN=https://your.server.example")
  endif()
endif()

# Release builds always demand that a package's signature names its version; development builds
# accept packages signed without it unless told otherwise (the end-to-end test of the update does).
option(DORVEX_REQUIRE_SIGNED_VERSION "Install only packages whose signature names their version"
       OFF)
if(NOT DORVEX_DEV_BUILD)
  set(DORVEX_REQUIRE_SIGNED_VERSION ON CACHE BOOL "Install only packages whose signature names their version" FORCE)
endif()
set(DORVEX_VERSION_OVERRIDE "" CACHE STRING
    "Version to build instead of the one in src/dorvex.conf.json (scripts/release --version)")

# Development builds trust the local development certificate authority unless told otherwise. It is
# made once per checkout (kept out of git) so that the development server can sign with it.
if(DORVEX_DEV_BUILD AND DORVEX_TRUSTED_CERT STREQUAL "")
  set(_dev_ca "${PROJECT_SOURCE_DIR}/.devcerts/ca.pem")
  if(NOT EXISTS "${_dev_ca}")
    execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/make-dev-ca" "${PROJECT_SOURCE_DIR}/.devcerts"
                    RESULT_VARIABLE _ca_rc)
    if(NOT _ca_rc EQUAL 0)
      message(FATAL_ERROR "could not create the development certificate authority")
    endif()
  endif()
  set(DORVEX_TRUSTED_CERT "${_dev_ca}" CACHE FILEPATH
      "PEM file of certificates trusted in addition to the system store (development builds only)" FORCE)
endif()
if(NOT DORVEX_DEV_BUILD AND NOT DORVEX_TRUSTED_CERT STREQUAL "")
  message(FATAL_ERROR "DORVEX_TRUSTED_CERT is for development builds only")
endif()

# The settings document beside the sources holds what every build shares (names, version, bundle);
# the values a vendor sets above are written into it here, so the embedded document and the cache
# settings cannot disagree.
set(DORVEX_SETTINGS_DOCUMENT "${PROJECT_SOURCE_DIR}/src/dorvex.conf.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DORVEX_SETTINGS_DOCUMENT}")
file(READ "${DORVEX_SETTINGS_DOCUMENT}" _settings_text)
if(NOT DORVEX_VERSION_OVERRIDE STREQUAL "")
  if(NOT DORVEX_VERSION_OVERRIDE MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?$")
    message(FATAL_ERROR "DORVEX_VERSION_OVERRIDE must be a version like 1.2.3, got '${DORVEX_VERSION_OVERRIDE}'")
  endif()
  string(JSON _settings_text SET "${_settings_text}" version "\"${DORVEX_VERSION_OVERRIDE}\"")
endif()
string(JSON DORVEX_VERSION GET "${_settings_text}" version)
string(JSON DORVEX_IDENTIFIER GET "${_settings_text}" identifier)
string(JSON DORVEX_BINARY_NAME GET "${_settings_text}" mainBinaryName)
string(JSON DORVEX_PRODUCT_NAME GET "${_settings_text}" productName)
string(REGEX REPLACE "/+$" "" DORVEX_ORIGIN_TRIMMED "${DORVEX_SERVER_ORIGIN}")
string(JSON _settings_text SET "${_settings_text}" plugins updater endpoints
       "[\"${DORVEX_ORIGIN_TRIMMED}/download/latest.json\"]")
string(JSON _settings_text SET "${_settings_text}" plugins updater pubkey "\"${DORVEX_UPDATER_PUBKEY}\"")
# With this set only packages whose signature names the version they were made for are installed,
# so a validly signed older package cannot be announced as a newer one.
if(DORVEX_REQUIRE_SIGNED_VERSION)
  string(JSON _settings_text SET "${_settings_text}" plugins updater requireSignedVersion true)
endif()
file(WRITE "${PROJECT_BINARY_DIR}/generated/dorvex.conf.json" "${_settings_text}")

set(_trusted_pem "")
if(NOT DORVEX_TRUSTED_CERT STREQUAL "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DORVEX_TRUSTED_CERT}")
  file(READ "${DORVEX_TRUSTED_CERT}" _trusted_pem)
endif()

# Texts are embedded as byte arrays so that no quoting of the source files can change them.
function(dorvex_bytes_literal out text)
  string(HEX "${text}" _hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  set(${out} "${_bytes}" PARENT_SCOPE)
endfunction()
dorvex_bytes_literal(DORVEX_SETTINGS_BYTES "${_settings_text}")
dorvex_bytes_literal(DORVEX_TRUSTED_PEM_BYTES "${_trusted_pem}")

if(DORVEX_DEV_BUILD)
  set(DORVEX_DEV_BUILD_BOOL true)
else()
  set(DORVEX_DEV_BUILD_BOOL false)
endif()
if(DORVEX_REQUIRE_SIGNED_VERSION)
  set(DORVEX_REQUIRE_SIGNED_BOOL true)
else()
  set(DORVEX_REQUIRE_SIGNED_BOOL false)
endif()
set(DORVEX_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in"
               "${DORVEX_GENERATED_DIR}/base/build_settings.hpp" @ONLY)

# What scripts/release needs to know of this build, in a form the shell reads.
file(WRITE "${DORVEX_GENERATED_DIR}/release.env"
     "DORVEX_VERSION='${DORVEX_VERSION}'\nDORVEX_IDENTIFIER='${DORVEX_IDENTIFIER}'\n"
     "DORVEX_PRODUCT_NAME='${DORVEX_PRODUCT_NAME}'\nDORVEX_SERVER_ORIGIN='${DORVEX_ORIGIN_TRIMMED}'\n"
     "DORVEX_DEV_BUILD='${DORVEX_DEV_BUILD}'\n")
if(WIN32)
  # The Windows installer carries the SDK's loader and its licence beside the program.
  file(APPEND "${DORVEX_GENERATED_DIR}/release.env"
       "DORVEX_WEBVIEW2_LOADER='${DORVEX_WEBVIEW2_LOADER}'\n"
       "DORVEX_WEBVIEW2_LICENCE='${DORVEX_WEBVIEW2_SDK}/LICENSE.txt'\n")
endif()
