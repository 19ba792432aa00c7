#!/usr/bin/env bash
# The update round trip under wine with the real program:
#   update_roundtrip_test.sh <wine> <Dorvex.exe> <loader double> <failing_installer.exe> <dorvex-devserver>
#                            <work folder> <build folder for the next version> <installer_probe.exe>
# N is the Dorvex.exe of the windows build; N+1 is the same sources built once more with the next
# patch version (a build folder of its own, nearly all from the compiler cache). Both are packed by
# the real installer, with the loader double (tests/webview2/loader_double) as WebView2Loader.dll.
# The development server announces N+1, signed with the development key that development builds
# trust. Then, in one wine prefix:
#   1. N, installed and started with arguments, downloads and verifies N+1, starts its installer
#      with exactly /P /UPDATE /R /ARGS and the arguments quoted, and ends; N+1 runs with the same
#      arguments, and the data folder (the engine's own folder aside) is byte for byte as before;
#   2. a refused elevation (the double makes the program's ShellExecuteExW fail with
#      ERROR_CANCELLED, which is what the system reports when the user says no): the program stays,
#      and the declined-update record names the refused version;
#   3. an installer that fails after the program ended: the next start runs the old version, which
#      finds the failed version on record and neither downloads nor starts it again;
#   4. the real installer of a further version, which cannot write the loader (a probe holds it
#      open): it puts the installation back and starts the old version again by itself, with the
#      arguments, and that version holds the failed one back.
# What each process did comes from the double's log (see loader_double.cpp), never from the program.
set -euo pipefail
wine=$1 program=$2 loader=$3 failing=$4 devserver=$5 work=$6 next_build=$7 probe=$8
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(dirname "$program")
started_all=$SECONDS

# eventually; the test's own fail below says FAIL as the other Windows tests do.
source "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
poll_seconds=0.2
fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'echo "FAIL: stopped at line $LINENO" >&2' ERR
[[ -x $devserver ]] || { echo "SKIP: no development server at $devserver (build the dev preset first)"; exit 77; }
command -v minisign >/dev/null || fail "minisign is missing (scripts/install-deps)"
rm -rf "$work"
mkdir -p "$work/release"

unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.dorvex.shell'
registry() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

# --- the two versions and their installers ---
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(sed -n "s/^DORVEX_VERSION='\(.*\)'$/\1/p" "$build/generated/release.env")
IFS=. read -r major minor patch <<<"${version%%-*}"
next=$major.$minor.$((patch + 1))
refused=$major.$minor.$((patch + 2))
broken=$major.$minor.$((patch + 3))
unwritable=$major.$minor.$((patch + 4))
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
started=$SECONDS
{
  CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1 cmake --preset windows -S "$top" -B "$next_build" \
    -DDORVEX_VERSION_OVERRIDE="$next" -DDORVEX_BUILD_TESTS=OFF "${launcher[@]}" \
    -DDORVEX_WINDOWS_SYSROOT="$(cache_value DORVEX_WINDOWS_SYSROOT)" \
    -DDORVEX_WEBVIEW2_SDK="$(cache_value DORVEX_WEBVIEW2_SDK)" \
    -DDORVEX_WARNINGS_AS_ERRORS="$(cache_value DORVEX_WARNINGS_AS_ERRORS)" &&
    CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1 cmake --build "$next_build" --target Dorvex -j2
} >"$work/next-build.log" 2>&1 || { tail -n 30 "$work/next-build.log"; fail "building $next"; }
echo "$next built in $((SECONDS - started)) s"

convert -size 64x64 xc:steelblue "$work/app-icon.png"
printf 'Test double of the engine loader; not for distribution.\n' >"$work/loader-licence.txt"
pack() { # program version out
  "$top/packaging/windows/pack-installer" --program "$1" --version "$2" --icon "$work/app-icon.png" \
    --out "$3" --loader "$loader" --licence "$work/loader-licence.txt" 2>>"$work/pack.log" || { cat "$work/pack.log"; fail "packing $2"; }
}
pack "$program" "$version" "$work/Dorvex-$version-setup.exe"
pack "$next_build/Dorvex.exe" "$next" "$work/Dorvex-$next-setup.exe"
pack "$next_build/Dorvex.exe" "$unwritable" "$work/Dorvex-$unwritable-setup.exe"

# Publishes <file> as <version> on the server's update channel, signed as scripts/release signs.
announce() { # version file
  local name=Dorvex-$1-windows-x86_64-setup.exe entry
  cp "$2" "$work/release/$name"
  minisign -S -s "$top/tools/devserver/keys/dev-updater.key" -m "$work/release/$name" -x "$work/release/$name.minisig" \
    -t "$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$name" "$1")" </dev/null >/dev/null
  entry=$(printf '{"url":"https://localhost:8443/download/%s","signature":"%s"}' "$name" "$(base64 -w0 "$work/release/$name.minisig")")
  printf '{"version":"%s","notes":"","pub_date":"%s","platforms":{"windows-x86_64-nsis":%s,"windows-x86_64":%s}}\n' \
    "$1" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$entry" "$entry" >"$work/release/latest.json"
}
downloads_of() { grep -c "GET /download/Dorvex-$1-windows-x86_64-setup.exe" "$work/server.log" || true; }

"$devserver" --data "$work/server" --release "$work/release" >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
server_up() { curl -sf --cacert "$top/.devcerts/ca.pem" https://localhost:8443/health >/dev/null; }
eventually 20 server_up || fail "the development server did not start: $(cat "$work/server.log")"

# --- install N ---
program_dir=$(unix_path 'C:\Program Files\Dorvex')
installed='C:\Program Files\Dorvex\Dorvex.exe'
temp_dir=$(unix_path "$(windows_value TEMP)")
data_dir=$(unix_path "$(windows_value LOCALAPPDATA)")/com.dorvex.shell
"$wine" "$work/Dorvex-$version-setup.exe" /S || fail "installing $version"
[[ $(registry DisplayVersion) == "$version" ]] || fail "$version is not installed"
cmp -s "$program_dir/Dorvex.exe" "$program" || fail "the installed program is not N"
cmp -s "$program_dir/WebView2Loader.dll" "$loader" || fail "the loader beside the program is not the double"

# The user's data as a signed-in user leaves it (the tests share the prefix: nothing else's).
rm -rf "$data_dir"
mkdir -p "$data_dir/EBWebView"
head -c 140 /dev/urandom >"$data_dir/device.key"
head -c 300 /dev/urandom >"$data_dir/login.dat"
data_tree() {
  (cd "$data_dir" && find . -path ./EBWebView -prune -o -type d -printf 'dir %p\n' -o -type f -printf 'file %p\n' -exec sha256sum {} + | sort)
}
before=$(data_tree)

export DORVEX_ENGINE_DOUBLE_LOG DORVEX_ENGINE_DOUBLE_SCRIPT DORVEX_FAILING_INSTALLER_LOG
DORVEX_ENGINE_DOUBLE_LOG=$(windows_path "$work/engine.log")
DORVEX_ENGINE_DOUBLE_SCRIPT=$(windows_path "$work/script")
DORVEX_FAILING_INSTALLER_LOG=$(windows_path "$work/failing-installer.log")
printf 'call shell_info\nwait-update-idle\nclose\n' >"$work/script"
args=(--from-test "two words" /S 'C:\path\')
expected_args='["--from-test","two words","/S","C:\\path\\"]'
expected_parameters='/P /UPDATE /R /ARGS "--from-test" "two words" "/S" "C:\path\\"'

# The double's log, one process: events() <pid> [jq filter over its lines].
events() { jq -c --argjson pid "$1" "select(.pid == \$pid)${2:+ | $2}" "$work/engine.log"; }
pids() { [[ ! -f $work/engine.log ]] || jq -r 'select(.event == "loaded") | .pid' "$work/engine.log"; }
# The version shell_info answered (its answer is the one with the device's name).
version_of() { events "$1" 'select(.event == "answer" and (.detail.answer.value | type) == "object" and (.detail.answer.value | has("deviceName"))) | .detail.answer.value.version' | tr -d '"'; }
exited() { [[ -n $(events "$1" 'select(.event == "exit")') ]]; }
record() { jq -r .version "$data_dir/update-declined.json" 2>/dev/null; }
updates_left() { find "$temp_dir" -maxdepth 1 -name 'dorvex-update-*' | wc -l; }
# Starts the installed program with the arguments and waits for it to end; sets `pid` to its
# process in the log.
run_installed() {
  local known status=0
  known=$(pids | wc -l)
  timeout 120 "$wine" "$installed" "${args[@]}" >>"$work/program.log" 2>&1 || status=$?
  ((status == 0)) || fail "the program ended with status $status: $(tail -n 20 "$work/program.log")"
  pid=$(pids | sed -n "$((known + 1))p")
  [[ -n $pid ]] || fail "the program never reached its engine: $(tail -n 20 "$work/program.log")"
}
check_started_well() { # pid version
  [[ $(events "$1" 'select(.event == "loaded") | .args') == "$expected_args" ]] ||
    fail "$2 got the arguments $(events "$1" 'select(.event == "loaded") | .args')"
  [[ $(events "$1" 'select(.event == "served" and .status != 200)') == "" ]] ||
    fail "$2: pages not served: $(events "$1" 'select(.event == "served")')"
  [[ -n $(events "$1" 'select(.event == "committed" and (.url | startswith("dorvex://localhost/")))') ]] ||
    fail "$2 did not reach its sign-in page: $(events "$1")"
  [[ $(version_of "$1") == "$2" ]] || fail "the process runs $(version_of "$1"), not $2"
}

# --- 1. N finds N+1 and hands over; N+1 runs with the arguments ---
announce "$next" "$work/Dorvex-$next-setup.exe"
started=$SECONDS
run_installed
n=$pid
check_started_well "$n" "$version"
execution=$(events "$n" 'select(.event == "shell_execute")')
[[ $(jq -r .verb <<<"$execution") == open && $(jq -r .refused <<<"$execution") == false ]] ||
  fail "the installer was not opened: $execution"
[[ $(jq -r .file <<<"$execution") =~ \\dorvex-update-[0-9a-f]{16}\\dorvex-$next-setup\.exe$ ]] ||
  fail "the installer was started from $(jq -r .file <<<"$execution")"
[[ $(jq -r .parameters <<<"$execution") == "$expected_parameters" ]] ||
  fail "the installer's parameters: $(jq -r .parameters <<<"$execution")"
newer() { [[ $(pids | wc -l) -ge 2 ]] && exited "$(pids | tail -n 1)"; }
eventually 120 newer || fail "$next did not run and end: $(tail -n 5 "$work/engine.log")"
n1=$(pids | tail -n 1)
check_started_well "$n1" "$next"
[[ $(registry DisplayVersion) == "$next" ]] || fail "the uninstall entry names $(registry DisplayVersion)"
cmp -s "$program_dir/Dorvex.exe" "$next_build/Dorvex.exe" || fail "the installed program is not N+1"
[[ -z $(events "$n1" 'select(.event == "shell_execute")') ]] || fail "$next started an installer"
[[ $(events "$n1" 'select(.event == "update") | .phase' | tail -n 1) == '"none"' ]] || fail "$next's update check did not end"
[[ $(downloads_of "$next") == 1 ]] || fail "$next was downloaded $(downloads_of "$next") times"
after=$(data_tree)
[[ $before == "$after" ]] || fail "the data folder changed: $(diff <(echo "$before") <(echo "$after"))"
echo "round trip $version -> $next in $((SECONDS - started)) s"

# --- 2. a refused elevation ---
announce "$refused" "$failing"
printf 'refuse-elevation\ncall shell_info\nwait-update-idle\nclose\n' >"$work/script"
run_installed
check_started_well "$pid" "$next"
execution=$(events "$pid" 'select(.event == "shell_execute")')
[[ $(jq -r .refused <<<"$execution") == true && $(jq -r .parameters <<<"$execution") == "$expected_parameters" ]] ||
  fail "no refused installer start: $execution"
# The program stayed and went on: its update check ended, and it was closed by the user.
[[ -n $(events "$pid" 'select(.event == "close")') ]] || fail "the program did not stay after the refusal"
[[ $(record) == "$refused" ]] || fail "the declined record names '$(record)', not $refused"
# The refused installer's folder is removed at once; the installer of $next could not remove its
# own (a running program's file cannot be deleted), and this start removed it.
[[ $(updates_left) == 0 ]] || fail "installers' folders stay in the temporary folder: $(ls "$temp_dir")"
[[ $(registry DisplayVersion) == "$next" && ! -e $work/failing-installer.log ]] || fail "something was installed"
echo "refused elevation: $next stays, $refused on record"

# --- 3. an installer that fails after the program ended ---
announce "$broken" "$failing"
printf 'call shell_info\nwait-update-idle\nclose\n' >"$work/script"
run_installed
execution=$(events "$pid" 'select(.event == "shell_execute")')
[[ $(jq -r .refused <<<"$execution") == false && $(jq -r .file <<<"$execution") == *"dorvex-$broken-setup.exe" ]] ||
  fail "the failing installer was not started: $execution"
[[ $(record) == "$broken" ]] || fail "the record names '$(record)' at the hand-over, not $broken"
eventually 60 test -s "$work/failing-installer.log" || fail "the failing installer did not run"
[[ $(cat "$work/failing-installer.log") == *"/P /UPDATE /R /ARGS"* ]] || fail "the installer got $(cat "$work/failing-installer.log")"
# The next start (the user's): the old version runs, and the failed version is held back.
run_installed
check_started_well "$pid" "$next"
[[ -z $(events "$pid" 'select(.event == "shell_execute")') ]] || fail "the failed version was started again"
[[ $(downloads_of "$broken") == 1 ]] || fail "$broken was downloaded $(downloads_of "$broken") times"
[[ $(record) == "$broken" ]] || fail "the record names '$(record)' after the next start"
cmp -s "$program_dir/Dorvex.exe" "$next_build/Dorvex.exe" || fail "the program was changed"
[[ $(updates_left) == 0 ]] || fail "the failed installer's folder stays: $(ls "$temp_dir")"
echo "failed installer: $next runs again, $broken on record"

# --- 4. the real installer fails to write, and starts the old version again itself ---
announce "$unwritable" "$work/Dorvex-$unwritable-setup.exe"
flag=$(windows_path "$work/loader-may-go")
"$wine" "$probe" hold 'C:\Program Files\Dorvex\WebView2Loader.dll' "$flag" &
holder=$!
# An installer left waiting (in its box, or in NSIS's own when it got this wrong) would keep the
# test's output open: it is ended whichever way the test ends.
ending() {
  "$wine" taskkill /F /IM "dorvex-$unwritable-setup.exe" >/dev/null 2>&1 || true
  touch "$work/loader-may-go"
  kill "$server" 2>/dev/null || true
}
trap ending EXIT
eventually 30 test -e "$work/loader-may-go.held" || fail "the probe did not hold the loader"
known=$(pids | wc -l)
run_installed
[[ $(jq -r .file <<<"$(events "$pid" 'select(.event == "shell_execute")')") == *"dorvex-$unwritable-setup.exe" ]] ||
  fail "the installer of $unwritable was not started: $(events "$pid" 'select(.event == "shell_execute")')"
# Nobody starts the program here: the installer does, once it has failed.
back() { [[ $(pids | wc -l) -ge $((known + 2)) ]] && exited "$(pids | tail -n 1)"; }
eventually 120 back || fail "the program did not come back after the failed install: $(tail -n 5 "$work/engine.log")"
again=$(pids | tail -n 1)
check_started_well "$again" "$next"
[[ -z $(events "$again" 'select(.event == "shell_execute")') ]] || fail "the failed version was started again"
[[ $(record) == "$unwritable" ]] || fail "the record names '$(record)' after the failed install, not $unwritable"
[[ $(downloads_of "$unwritable") == 1 ]] || fail "$unwritable was downloaded $(downloads_of "$unwritable") times"
[[ $(registry DisplayVersion) == "$next" ]] || fail "the uninstall entry names $(registry DisplayVersion)"
cmp -s "$program_dir/Dorvex.exe" "$next_build/Dorvex.exe" || fail "the program was changed"
# The installer says why in a box (a passive run); it is ended here.
ending
wait "$holder"
trap 'kill "$server" 2>/dev/null || true' EXIT
echo "unwritable files: $next came back by itself, $unwritable on record"

# --- uninstall ---
"$wine" "$program_dir/uninstall.exe" /S || fail "the uninstaller failed"
eventually 60 test ! -e "$program_dir/Dorvex.exe" || fail "the program is still installed"
rm -rf "$data_dir"
echo "ok in $((SECONDS - started_all)) s"
