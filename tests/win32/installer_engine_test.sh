#!/usr/bin/env bash
# The installer's question when the WebView2 Runtime is missing (wine has none), on the test display:
#   installer_engine_test.sh <wine> <program.exe> <WebView2Loader.dll> <its LICENSE.txt>
#                            <installer_probe.exe> <artifacts folder>
# Started interactively, the installer says in Romanian what is missing and where to get it, before
# anything is installed (a screenshot goes to <artifacts>). "No" ends it with status 1 and nothing
# installed; "Yes" goes on to the installer's own window.
set -euo pipefail
wine=$1 program=$2 loader=$3 licence=$4 probe=$5 artifacts=$6
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
pid=""
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$artifacts"
fail() { echo "FAIL: $*" >&2; exit 1; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.dorvex.shell'

convert -size 256x256 xc:steelblue "$work/app-icon.png"
"$top/packaging/windows/pack-installer" --program "$program" --loader "$loader" --licence "$licence" \
  --version 0.1.5 --icon "$work/app-icon.png" --out "$work/setup.exe" 2>"$work/pack.log" ||
  { cat "$work/pack.log"; fail "pack"; }
"$wine" reg delete 'HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' /f >/dev/null 2>&1 || true
"$wine" reg delete 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' /f >/dev/null 2>&1 || true
text=$("$wine" winepath -w "$work/text" 2>/dev/null | tr -d '\r')
# A folder of its own, so that what another test left installed does not count here.
folder='C:\EngineQuestion'
registered() { "$wine" reg query "$key" 2>/dev/null | tr -d '\r' || true; }
before=$(registered)

echo "no: the installer stops"
"$wine" "$work/setup.exe" "/D=$folder" &
pid=$!
"$wine" "$probe" answer "Instalarea Dorvex" no "$text" 60 &
answered=$!
# The probe writes the box's text when it finds it, and answers 1.5 s later.
for _ in $(seq 600); do
  [[ -e $work/text ]] && break
  sleep 0.1
done
sleep 0.3
import -window root "$artifacts/installer-missing-engine.png" || fail "no screenshot"
wait "$answered" || fail "no question about the missing runtime"
status=0
wait "$pid" || status=$?
pid=""
((status == 1)) || fail "after 'no' the installer ended with $status, not 1"
message=$(cat "$work/text")
for part in "nu este instalat Microsoft Edge WebView2 Runtime" "https://developer.microsoft.com/microsoft-edge/webview2/" \
  "Evergreen" "Continuați instalarea Dorvex?"; do
  [[ $message == *"$part"* ]] || fail "the question does not say '$part': $message"
done
[[ $(registered) == "$before" ]] || fail "something was registered after 'no'"
[[ ! -e $("$wine" winepath -u "$folder" 2>/dev/null | tr -d '\r') ]] || fail "something was installed after 'no'"

echo "yes: the installer goes on"
"$wine" "$work/setup.exe" "/D=$folder" &
pid=$!
"$wine" "$probe" answer "Instalarea Dorvex" yes "$work/text-yes" 60 || fail "no question the second time"
page=$("$wine" winepath -w "$work/page" 2>/dev/null | tr -d '\r')
"$wine" "$probe" wizard "Instalarea Dorvex" 30 "$page" || fail "no installer window after 'yes'"
# The folder page gives sizes in the units Romanian users read (KB, MB, GB; not NSIS's "MO").
for space in "Spațiu necesar" "Spațiu disponibil"; do
  grep -qE "^$space: [0-9]+(\.[0-9]+)? [KMG]B\$" "$work/page" ||
    fail "the folder page does not give '$space' in KB, MB or GB: $(grep -a Spa "$work/page" || cat "$work/page")"
done
echo "ok: the question shown ($artifacts/installer-missing-engine.png), 'no' stops, 'yes' goes on, sizes in MB"
