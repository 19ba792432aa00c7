#!/usr/bin/env bash
# A release build refuses the development updater key and an origin on this computer, and the
# embedded settings document follows the cache settings.
#
#   release_settings_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: release_settings_test.sh SOURCE_DIR}
work=$(mktemp -d /tmp/dorvex-release-settings.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A vendor's own key: any minisign public key that is not the development one.
minisign -G -W -p "$work/vendor.pub" -s "$work/vendor.key" >/dev/null
vendor_key=$(base64 -w0 "$work/vendor.pub")

# The settings module alone, in a project without compilers, as a release build (DORVEX_DEV_BUILD=OFF)
# includes it: a configure takes a moment instead of the whole project's.
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(settings NONE)
set(PROJECT_SOURCE_DIR "$src")
include("$src/cmake/BuildSettings.cmake")
CMAKE

check() { # name status log expected(ok|refused) message-part
  local name=$1 status=$2 log=$3 expected=$4 part=$5
  if [[ $expected == refused ]]; then
    ((status != 0)) || fail "$name: the release build configured"
    # CMake wraps its messages; the words are compared with the line breaks undone.
    tr -s ' \n' '  ' <"$log" | grep -qF -- "$part" || { cat "$log" >&2; fail "$name: the message does not say \"$part\""; }
  else
    ((status == 0)) || { cat "$log" >&2; fail "$name: the release build was refused"; }
  fi
}
configure() { # name expected(ok|refused) message-part -D...
  local name=$1 expected=$2 part=$3
  shift 3
  local status=0
  cmake -S "$work/project" -B "$work/$name" -DDORVEX_DEV_BUILD=OFF "$@" >"$work/$name.log" 2>&1 || status=$?
  check "$name" "$status" "$work/$name.log" "$expected" "$part"
}

# The release preset itself, with nothing set.
status=0
cmake --preset release -S "$src" -B "$work/preset" -DDORVEX_BUILD_GTK=OFF >"$work/preset.log" 2>&1 || status=$?
check preset "$status" "$work/preset.log" refused "Set -DDORVEX_UPDATER_PUBKEY"

configure development_key refused "Set -DDORVEX_UPDATER_PUBKEY" -DDORVEX_SERVER_ORIGIN=https://dorvex.example
for origin in https://localhost:8443 https://127.0.0.1 "https://[::1]:9000"; do
  configure local_origin refused "Set -DDORVEX_SERVER_ORIGIN" -DDORVEX_UPDATER_PUBKEY="$vendor_key" \
    -DDORVEX_SERVER_ORIGIN="$origin"
  rm -rf "$work/local_origin"
done
configure vendor ok "" -DDORVEX_UPDATER_PUBKEY="$vendor_key" -DDORVEX_SERVER_ORIGIN=https://dorvex.example/ \
  -DDORVEX_REQUIRE_SIGNED_VERSION=OFF
# minisign drops the leading zeros of a key's id in the comment line: such a key file is shorter.
short_key=$(printf 'untrusted comment: minisign public key 3EBE4E12B572F6\n%s\n' "$(sed -n 2p "$work/vendor.pub")" | base64 -w0)
configure short_id ok "" -DDORVEX_UPDATER_PUBKEY="$short_key" -DDORVEX_SERVER_ORIGIN=https://dorvex.example
configure not_a_key refused "must be the base64 of a minisign public-key file" \
  -DDORVEX_UPDATER_PUBKEY="$(head -c 150 /dev/zero | tr '\0' 'A')!!" -DDORVEX_SERVER_ORIGIN=https://dorvex.example

# The embedded document carries the vendor's values, and a release requires signed versions even
# when asked not to.
document=$work/vendor/generated/dorvex.conf.json
expected=$(printf '"https://dorvex.example/download/latest.json"')
grep -qF "$expected" "$document" || fail "the endpoint is not derived from the origin: $(cat "$document")"
grep -qF "\"$vendor_key\"" "$document" || fail "the key is not derived from the setting"
grep -q '"requireSignedVersion" *: *true' "$document" || fail "a release build does not require signed versions"
echo "passed"
