#!/usr/bin/env bash
# The NSIS installer under wine:
#   installer_test.sh <wine> <stand_in.exe> <WebView2Loader.dll> <its LICENSE.txt> <work folder>
#                     <installer_probe.exe> <program.exe>
# Packs two versions with a stand-in for the program, installs the first silently, updates over it
# with /P /UPDATE /R /ARGS while the "running program" holds its mutex, fails an update whose files
# cannot be written (the program must come back by itself), and uninstalls; then packs
# <program.exe> (the real Dorvex.exe when it is built) and installs it into a folder outside
# Program Files, refused first where that folder holds someone else's files. Checks what is on disk
# and in the registry at each step (never only exit codes: a wrong installer can install nothing
# and still exit 0).
set -euo pipefail
wine=$1 stand_in=$2 loader=$3 licence=$4 work=$5 probe=$6 real_program=$7
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
rm -rf "$work"
mkdir -p "$work"

# eventually; the test's own fail below says FAIL as the other Windows tests do.
source "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.dorvex.shell'
registry() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
version_is() { [[ $(registry DisplayVersion) == "$1" ]]; }
no_entry() { [[ -z $(registry DisplayName) ]]; }
engine_key='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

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

program_files=$(unix_path 'C:\Program Files')
user_temp=$(unix_path "$(windows_value TEMP)")

echo "silent install"
# A runtime registered as 0.0.0.0 is none.
"$wine" reg add "HKLM\\SOFTWARE\\WOW6432Node\\$engine_key" /v pv /d 0.0.0.0 /f >/dev/null 2>&1
"$wine" "$work/Dorvex-0.1.5-setup.exe" /S || fail "the installer failed"
[[ -f $program_dir/Dorvex.exe && -f $program_dir/uninstall.exe && -f $program_dir/icon.ico ]] || fail "files missing"
cmp -s "$program_dir/Dorvex.exe" "$stand_in" || fail "the program is not the packed one"
cmp -s "$program_dir/WebView2Loader.dll" "$loader" || fail "the loader is not beside the program"
cmp -s "$program_dir/WebView2Loader-LICENSE.txt" "$licence" || fail "the loader's licence is not beside the program"
[[ $(registry DisplayVersion) == 0.1.5 ]] || fail "no uninstall entry for 0.1.5"
[[ $(registry UninstallString) == '"C:\Program Files\Dorvex\uninstall.exe" _?=C:\Program Files\Dorvex' ]] ||
  fail "uninstall string: $(registry UninstallString)"
[[ $(registry WebView2Runtime) == missing ]] || fail "the missing runtime was recorded as '$(registry WebView2Runtime)'"
[[ -z $(registry CreatedFolder) ]] || fail "a folder in Program Files was recorded as made"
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
# A runtime installed for the user alone counts.
"$wine" reg add "HKCU\\Software\\$engine_key" /v pv /d 120.0.2210.91 /f >/dev/null 2>&1
# The program's own updater path: the package goes to a private temporary folder and is started
# with /P /UPDATE /R /ARGS and the program's arguments, quoted (an argument "/S" must not make the
# installer silent, nor anything else change its flags).
setup=$("$wine" winepath -w "$work/Dorvex-0.2.0-setup.exe" 2>/dev/null | tr -d '\r')
"$wine" "$stand_in" --update "$setup" --flag "two words" 'C:\path\' /S || fail "the installer did not start"
sleep 4
[[ $(registry DisplayVersion) == 0.1.5 ]] || fail "files replaced while the program ran"
# The installer waits with its System plug-in loaded: from a folder of its own in Program Files,
# never from the user's temporary folder.
plugin_in_program_files() { compgen -G "$program_files/ns*.tmp/System.dll" >/dev/null; }
eventually 30 plugin_in_program_files || fail "the plug-in is not in Program Files"
! compgen -G "$user_temp/ns*.tmp/System.dll" >/dev/null || fail "a plug-in was unpacked into the user's temporary folder"
[[ ! -e $work/restarted.log ]] || fail "the program was started before the update"
touch "$work/program-may-end"
wait "$holder"
eventually 120 version_is 0.2.0 || fail "the update did not install 0.2.0"
# Read until the stand-in has written all of it: it may be seen between its lines.
restarted_with() { [[ $(cat "$work/restarted.log" 2>/dev/null) == "$1" ]]; }
expected=$'--flag\ntwo words\nC:\\path\\\n/S\n--'
eventually 20 restarted_with "$expected" || fail "/R did not start the program with its arguments: $(cat "$work/restarted.log" 2>&1)"
after=$(cd "$data_dir" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "the update touched the data folder"
verify "$program_dir/uninstall.exe" "the installed uninstaller is not signed"
[[ $(registry WebView2Runtime) == 120.0.2210.91 ]] || fail "the user's runtime was recorded as '$(registry WebView2Runtime)'"
! compgen -G "$program_files/ns*.tmp" >/dev/null || fail "the plug-ins folder stays"

echo "a failed update with /R: the installation is put back and the program starts again"
# The loader held open as a running program holds its DLLs (a process without the mutex, so the
# installer does not wait for it): it can be neither moved aside nor overwritten. The program's own
# file, moved aside before the loader, must be back where it was.
rm -f "$work/restarted.log"
loader_flag=$("$wine" winepath -w "$work/loader-may-go" 2>/dev/null | tr -d '\r')
"$wine" "$probe" hold 'C:\Program Files\Dorvex\WebView2Loader.dll' "$loader_flag" &
loader_holder=$!
eventually 30 test -e "$work/loader-may-go.held" || fail "the probe did not hold the loader"
status=0
"$wine" "$work/Dorvex-0.1.5-setup.exe" /S /UPDATE /R /ARGS --after "a failure" || status=$?
touch "$work/loader-may-go"
wait "$loader_holder"
((status == 2)) || fail "an update that could not write its files: exit status $status, not 2"
[[ $(registry DisplayVersion) == 0.2.0 ]] || fail "a failed update registered $(registry DisplayVersion)"
cmp -s "$program_dir/Dorvex.exe" "$stand_in" || fail "the program's file was not put back"
! compgen -G "$program_dir/*.previous" >/dev/null || fail "moved files stay: $(ls "$program_dir")"
eventually 20 restarted_with $'--after\na failure\n--' ||
  fail "the program was not started again after the failure: $(cat "$work/restarted.log" 2>&1)"

echo "uninstall"
# As Windows runs it: the registered command. The uninstaller copies itself into a folder of its own
# under Windows\Temp (not the user's temporary folder) and returns at once.
windows_temp=$(unix_path 'C:\windows\Temp')
"$wine" "$probe" run "$(registry QuietUninstallString)" || fail "the uninstaller failed: $?"
eventually 60 test ! -e "$program_dir/Dorvex.exe" || fail "the program is still installed"
compgen -G "$windows_temp/ns*.tmp/Dorvex-un.exe" >/dev/null || fail "the uninstaller ran from no copy of its own"
! compgen -G "$user_temp/~nsu*" >/dev/null || fail "the uninstaller copied itself into the user's temporary folder"
eventually 30 test ! -e "$program_dir" || fail "the program folder stays"
eventually 30 no_entry || fail "the uninstall entry stays"
[[ ! -e $menu && ! -e $desktop ]] || fail "shortcuts stay"
after=$(cd "$data_dir" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "the uninstaller touched the data folder"

echo "a folder outside Program Files, the engine's bootstrapper packed"
# The stand-in plays the bootstrapper: it writes the arguments it gets.
pack 0.3.0 "$work/Dorvex-0.3.0-setup.exe" --program "$real_program" --bootstrapper "$stand_in" ||
  { cat "$work/pack-0.3.0.log"; fail "pack 0.3.0"; }
"$wine" reg delete "HKCU\\Software\\$engine_key" /f >/dev/null 2>&1
DORVEX_STAND_IN_LOG=$("$wine" winepath -w "$work/bootstrapper.log" 2>/dev/null | tr -d '\r')
# Someone else's files in the folder asked for: refused, nothing written there or registered.
taken=$(unix_path 'C:\Taken')
mkdir -p "$taken" && printf 'MZ' >"$taken/version.dll"
status=0
"$wine" "$work/Dorvex-0.3.0-setup.exe" /S '/D=C:\Taken' || status=$?
((status == 4)) || fail "a folder with someone else's files: exit status $status, not 4"
[[ ! -e $taken/Dorvex.exe && -z $(registry DisplayName) ]] || fail "installed into a folder with someone else's files"
# A new folder two levels below C:\ (C:\Apps does not exist either). Wine keeps no access lists (it
# answers with one made from the Unix mode), so what the installer sets is read from wine's trace of
# the call: the topmost folder it made, owner and access list, protected; and what the descriptor
# means is read by the probe.
WINEDEBUG=-all,err+module,trace+advapi "$wine" "$work/Dorvex-0.3.0-setup.exe" /S '/D=C:\Apps\Dorvex\.\' \
  2>"$work/acl-trace.log" || fail "the install into C:\\Apps\\Dorvex failed"
custom=$(unix_path 'C:\Apps\Dorvex')
for file in Dorvex.exe:"$real_program" WebView2Loader.dll:"$loader" WebView2Loader-LICENSE.txt:"$licence" icon.ico:"$work/icons/icon.ico"; do
  cmp -s "$custom/${file%%:*}" "${file#*:}" || fail "${file%%:*} is not the packed one"
done
[[ -f $custom/uninstall.exe ]] || fail "no uninstaller in C:\\Apps\\Dorvex"
[[ $(cat "$work/bootstrapper.log" 2>/dev/null) == $'/silent\n/install\n--' ]] ||
  fail "the bootstrapper got: $(cat "$work/bootstrapper.log" 2>/dev/null)"
# It installed nothing (it is a stand-in): that is what is recorded.
[[ $(registry WebView2Runtime) == missing ]] || fail "after the bootstrapper: '$(registry WebView2Runtime)'"
# OWNER | DACL | PROTECTED_DACL, as wine prints the flags
grep -qF 'SetNamedSecurityInfoW L"C:\\Apps" 1 -2147483643' "$work/acl-trace.log" ||
  fail "no protected access list set on C:\\Apps: $(grep SetNamedSecurityInfoW "$work/acl-trace.log")"
sddl=$(sed -n 's/^!define FOLDER_SDDL "\(.*\)"$/\1/p' "$top/packaging/windows/installer.nsi")
meaning=$("$wine" "$probe" describe-sddl "$sddl" 2>/dev/null | tr -d '\r')
[[ $meaning == "protected owner=Administrators SYSTEM:full:OICI Administrators:full:OICI Users:read-execute:OICI" ]] ||
  fail "the folder's access list means: $meaning"
for entry in InstallLocation:'C:\Apps\Dorvex' CreatedFolder:'C:\Apps' DisplayVersion:0.3.0 \
  DisplayIcon:'C:\Apps\Dorvex\icon.ico' QuietUninstallString:'"C:\Apps\Dorvex\uninstall.exe" /S _?=C:\Apps\Dorvex'; do
  [[ $(registry "${entry%%:*}") == "${entry#*:}" ]] || fail "${entry%%:*} is '$(registry "${entry%%:*}")'"
done
# The program's file held open by a process that has no mutex in this session (as an instance in
# another user's session holds it): the update waits for the file, then installs.
pack 0.3.1 "$work/Dorvex-0.3.1-setup.exe" --program "$real_program" || { cat "$work/pack-0.3.1.log"; fail "pack 0.3.1"; }
file_flag=$("$wine" winepath -w "$work/file-may-go" 2>/dev/null | tr -d '\r')
"$wine" "$probe" hold 'C:\Apps\Dorvex\Dorvex.exe' "$file_flag" &
file_holder=$!
eventually 30 test -e "$work/file-may-go.held" || fail "the probe did not hold the program's file"
"$wine" "$work/Dorvex-0.3.1-setup.exe" /S '/D=C:\Apps\Dorvex' &
update=$!
sleep 3
[[ $(registry DisplayVersion) == 0.3.0 ]] || fail "files replaced while the program's file was held"
touch "$work/file-may-go"
wait "$file_holder"
wait "$update" || fail "the update after the file was freed failed"
[[ $(registry DisplayVersion) == 0.3.1 ]] || fail "the update did not install 0.3.1"
"$wine" "$probe" run "$(registry QuietUninstallString)" || fail "the uninstaller failed: $?"
eventually 60 test ! -e "$(unix_path 'C:\Apps')" || fail "C:\\Apps stays after the uninstall"
eventually 30 no_entry || fail "the uninstall entry stays"
"$wine" reg delete "HKLM\\SOFTWARE\\WOW6432Node\\$engine_key" /f >/dev/null 2>&1 || true
"$wine" reg delete "HKCU\\Software\\$engine_key" /f >/dev/null 2>&1 || true
rm -rf "$taken"
echo "ok"
