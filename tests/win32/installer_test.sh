#!/usr/bin/env bash
# The NSIS installer under wine, with a stand-in for the program:
#   installer_test.sh <wine> <stand_in.exe> <work folder>
# Packs two versions, installs the first silently, updates over it with /P /UPDATE /R /ARGS while
# the "running program" holds its mutex, and uninstalls; checks what is on disk and in the registry
# at each step (never only exit codes: a wrong installer can install nothing and still exit 0).
set -euo pipefail
wine=$1 stand_in=$2 work=$3
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.dorvex.shell'
registry() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
version_is() { [[ $(registry DisplayVersion) == "$1" ]]; }
# Waits by the clock, not by a count of tries: a check that starts wine (a registry query) takes up
# to a second on a loaded machine, and counted tries then stretched a two-minute wait to many.
eventually() { # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

convert -size 256x256 xc:steelblue "$work/app-icon.png"
for version in 0.1.5 0.2.0; do
  "$top/packaging/windows/pack-installer" --program "$stand_in" --version "$version" --icon "$work/app-icon.png" \
    --out "$work/Dorvex-$version-setup.exe" 2>"$work/pack-$version.log" || { cat "$work/pack-$version.log"; fail "pack $version"; }
done

program_dir=$(unix_path 'C:\Program Files\Dorvex')
data_dir=$(unix_path "$(windows_value LOCALAPPDATA)")/com.dorvex.shell
menu=$(unix_path "$(windows_value ProgramData)")/Microsoft/Windows/Start\ Menu/Programs/Dorvex.lnk
desktop=$(unix_path "$(windows_value PUBLIC)")/Desktop/Dorvex.lnk
export DORVEX_STAND_IN_LOG
DORVEX_STAND_IN_LOG=$("$wine" winepath -w "$work/restarted.log" 2>/dev/null | tr -d '\r')

echo "silent install"
"$wine" "$work/Dorvex-0.1.5-setup.exe" /S || fail "the installer failed"
[[ -f $program_dir/Dorvex.exe && -f $program_dir/uninstall.exe && -f $program_dir/icon.ico ]] || fail "files missing"
cmp -s "$program_dir/Dorvex.exe" "$stand_in" || fail "the program is not the packed one"
[[ $(registry DisplayVersion) == 0.1.5 ]] || fail "no uninstall entry for 0.1.5"
[[ $(registry UninstallString) == '"C:\Program Files\Dorvex\uninstall.exe"' ]] || fail "uninstall string: $(registry UninstallString)"
[[ -f $menu && -f $desktop ]] || fail "shortcuts missing"
[[ ! -e $work/restarted.log ]] || fail "started the program without /R"

echo "update while the program runs, with /P /UPDATE /R /ARGS"
mkdir -p "$data_dir"
head -c 140 /dev/urandom >"$data_dir/device.key"
head -c 300 /dev/urandom >"$data_dir/login.dat"
printf '{"version":"0.2.0"}' >"$data_dir/update-declined.json"
before=$(cd "$data_dir" && find . -type f -exec sha256sum {} + | sort)
release_flag=$("$wine" winepath -w "$work/program-may-end" 2>/dev/null | tr -d '\r')
"$wine" "$program_dir/Dorvex.exe" --hold "$release_flag" &
holder=$!
eventually 30 test -e "$work/program-may-end.held" || fail "the stand-in did not take the mutex"
# The program's own updater path: the package goes to a private temporary folder and is started
# with /P /UPDATE /R /ARGS and the program's arguments, quoted (an argument "/S" must not make the
# installer silent, nor anything else change its flags).
setup=$("$wine" winepath -w "$work/Dorvex-0.2.0-setup.exe" 2>/dev/null | tr -d '\r')
"$wine" "$stand_in" --update "$setup" --flag "two words" 'C:\path\' /S || fail "the installer did not start"
sleep 4
[[ $(registry DisplayVersion) == 0.1.5 ]] || fail "files replaced while the program ran"
[[ ! -e $work/restarted.log ]] || fail "the program was started before the update"
touch "$work/program-may-end"
wait "$holder"
eventually 120 version_is 0.2.0 || fail "the update did not install 0.2.0"
eventually 20 test -s "$work/restarted.log" || fail "/R did not start the program"
expected=$'--flag\ntwo words\nC:\\path\\\n/S\n--'
[[ $(cat "$work/restarted.log") == "$expected" ]] || fail "the program got: $(cat "$work/restarted.log")"
after=$(cd "$data_dir" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "the update touched the data folder"

echo "uninstall"
"$wine" "$program_dir/uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller copies itself to the temporary folder and returns at once.
eventually 60 test ! -e "$program_dir/Dorvex.exe" || fail "the program is still installed"
eventually 30 test ! -e "$program_dir" || fail "the program folder stays"
[[ -z $(registry DisplayName) ]] || fail "the uninstall entry stays"
[[ ! -e $menu && ! -e $desktop ]] || fail "shortcuts stay"
after=$(cd "$data_dir" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "the uninstaller touched the data folder"
echo "ok"
