# Build-time settings of the shell. Nothing of this is read at run time: every value is compiled
# into the program through the generated header <base/build_settings.hpp>.

option(DORVEX_DEV_BUILD "Development build: trusts the local development server's certificate" ON)

set(DORVEX_SERVER_ORIGIN "https://localhost:8443" CACHE STRING
    "The server's base address (scheme, host and optional port)")
# Development key; its secret half lives in tools/devserver/keys for the local server only.
set(DORVEX_UPDATER_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0UwQjNGMUI2MzlDNDUzQwpSV1E4Ulp4akd6OExQb004a1NJcTEzWWZQb3pNSURYN2IzVThpNC9YbzJWQ0NwOUtXU1VJajMyeAo="
    CACHE STRING "base64 of the minisign public-key file that update packages must be signed with")
set(DORVEX_LOGIN_TAG "dorvex-login:" CACHE STRING "Domain tag signed before the server's nonce (13 ASCII bytes)")
set(DORVEX_TRUSTED_CERT "" CACHE FILEPATH
    "PEM file of certificates trusted in addition to the system store (development builds only)")

string(LENGTH "${DORVEX_LOGIN_TAG}" _tag_len)
if(NOT _tag_len EQUAL 13 OR NOT DORVEX_LOGIN_TAG MATCHES "^[ -~]+$")
  message(FATAL_ERROR "DORVEX_LOGIN_TAG must be exactly 13 printable ASCII bytes, got '${DORVEX_LOGIN_TAG}'")
endif()
string(LENGTH "${DORVEX_UPDATER_PUBKEY}" _key_len)
if(NOT _key_len EQUAL 152)
  message(FATAL_ERROR "DORVEX_UPDATER_PUBKEY must be 152 characters of base64, got ${_key_len}")
endif()
if(NOT DORVEX_SERVER_ORIGIN MATCHES "^https://")
  message(FATAL_ERROR "DORVEX_SERVER_ORIGIN must be an https address")
endif()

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

set(DORVEX_SETTINGS_DOCUMENT "${PROJECT_SOURCE_DIR}/src/dorvex.conf.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DORVEX_SETTINGS_DOCUMENT}")
file(READ "${DORVEX_SETTINGS_DOCUMENT}" _settings_text)
string(JSON DORVEX_VERSION GET "${_settings_text}" version)
string(JSON DORVEX_IDENTIFIER GET "${_settings_text}" identifier)
string(JSON DORVEX_BINARY_NAME GET "${_settings_text}" mainBinaryName)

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
set(DORVEX_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in"
               "${DORVEX_GENERATED_DIR}/base/build_settings.hpp" @ONLY)

# The embedded settings document and the cache settings must tell the same story: the updater takes
# its endpoints and key from the document, everything else from the settings above.
string(JSON _endpoint GET "${_settings_text}" plugins updater endpoints 0)
string(JSON _doc_pubkey GET "${_settings_text}" plugins updater pubkey)
string(REGEX REPLACE "/+$" "" _origin_trimmed "${DORVEX_SERVER_ORIGIN}")
string(FIND "${_endpoint}" "${_origin_trimmed}/" _endpoint_pos)
if(NOT _endpoint_pos EQUAL 0)
  message(FATAL_ERROR "the update endpoint in src/dorvex.conf.json (${_endpoint}) is not on DORVEX_SERVER_ORIGIN (${DORVEX_SERVER_ORIGIN})")
endif()
if(NOT _doc_pubkey STREQUAL DORVEX_UPDATER_PUBKEY)
  message(FATAL_ERROR "the updater key in src/dorvex.conf.json differs from DORVEX_UPDATER_PUBKEY")
endif()
