#!/usr/bin/env bash
# The NSIS installer under wine, with a stand-in for the program:
#   installer_test.sh <wine> <stand_in.exe> <WebView2Loader.dll> <its LICENSE.txt> <work folder>
# Packs two versions, installs the first silently, updates over it with /P /UPDATE /R /ARGS while
# the "running program" holds its mutex, and uninstalls; checks what is on disk and in the registry
# at each step (never only exit codes: a wrong installer can install nothing and still exit 0).
set -euo pipefail
wine=$1 stand_in=$2 loader=$3 licence=$4 work=$5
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
pack() { # version out [pack-installer options...]
  local version=$1 out=$2
  shift 2
  "$top/packaging/windows/pack-installer" --program "$stand_in" --loader "$loader" --licence "$licence" \
    --version "$version" --icon "$work/app-icon.png" --out "$out" "$@" 2>"$work/pack-$version.log"
}
pack 0.1.5 "$work/Dorvex-0.1.5-setup.exe" || { cat "$work/pack-0.1.5.log"; fail "pack 0.1.5"; }

# The update is signed (Authenticode) with a throw-away certificate, through a signing command that
# needs its own quoting: the uninstaller inside it and the installer itself both carry the signature.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Dorvex test signing" -addext extendedKeyUsage=codeSigning \
  -keyout "$work/signing key.pem" -out "$work/signing cert.pem" 2>/dev/null
cat >"$work/sign in place" <<'EOF'
#!/usr/bin/env bash
# sign in place <key> <certificate> <file>
set -euo pipefail
osslsigncode sign -key "$1" -certs "$2" -n Dorvex -in "$3" -out "$3.signed" >/dev/null
mv -f "$3.signed" "$3"
EOF
chmod +x "$work/sign in place"
sign_command=$(printf '%q %q %q' "$work/sign in place" "$work/signing key.pem" "$work/signing cert.pem")
pack 0.2.0 "$work/Dorvex-0.2.0-setup.exe" --sign-command "$sign_command" || { cat "$work/pack-0.2.0.log"; fail "pack 0.2.0"; }
verify() { osslsigncode verify -CAfile "$work/signing cert.pem" -in "$1" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "$2"; }; }
verify "$work/Dorvex-0.2.0-setup.exe" "the installer is not signed"
# A signing command that fails fails the pack, and leaves no installer behind.
if pack 0.2.0 "$work/unsigned-setup.exe" --sign-command false; then fail "a failed signature passed"; fi
[[ ! -e $work/unsigned-setup.exe ]] || fail "a failed signature left an installer"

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
cmp -s "$program_dir/WebView2Loader.dll" "$loader" || fail "the loader is not beside the program"
cmp -s "$program_dir/WebView2Loader-LICENSE.txt" "$licence" || fail "the loader's licence is not beside the program"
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
verify "$program_dir/uninstall.exe" "the installed uninstaller is not signed"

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
