#!/usr/bin/env bash
# The Windows release as a vendor makes it: scripts/release with the vendor's settings and a
# code-signing certificate (a throw-away one made here), then the installer it wrote under wine.
#
#   windows_release_test.sh SOURCE_DIR WINE WORK_DIR STAND_IN
#
# Checks the manifest's Windows entries and their minisign signatures; that the download link of the
# sign-in page names a file of the release, the same installer; the Authenticode signatures of the
# installer, the installed program and the uninstaller against the certificate; the loader and its
# licence beside the program; the engine's bootstrapper given to the release (STAND_IN plays it: it
# writes the arguments it gets) run by the installer where the engine is missing. A missing
# bootstrapper, a wrong password, a certificate that is not for signing code, an
# expired one, a key of another certificate and a release that fails after the Linux package was
# made all end in an error that says why and leave --out as it was. The build folders in WORK_DIR are kept between runs; everything else is made anew.
set -euo pipefail
src=${1:?usage: windows_release_test.sh SOURCE_DIR WINE WORK_DIR STAND_IN} wine=${2:?} work=${3:?} stand_in=${4:?}
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ -f $src/dist-shell/public.html ]] || { echo "skipped: build the page first (scripts/build-web)"; exit 77; }
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/install-deps)"

mkdir -p "$work"
work=$(cd "$work" && pwd)
secrets=$work/secrets out=$work/out
rm -rf "$secrets" "$out"
mkdir -m 700 "$secrets"
mkdir -p "$out"

# The vendor's update key, and a code-signing certificate with its key in a password-protected .pfx.
minisign -G -W -p "$secrets/vendor.pub" -s "$secrets/vendor.key" >/dev/null
printf 'a throw-away password\n' >"$secrets/password"
printf 'a throw-away password\n' >"$secrets/export-password" # openssl reads one file once per option
printf 'not the password\n' >"$secrets/wrong-password"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Dorvex Test Code Signing" -passout "file:$secrets/password" \
  -addext extendedKeyUsage=codeSigning -keyout "$secrets/code.key" -out "$secrets/code.pem" 2>/dev/null
openssl pkcs12 -export -in "$secrets/code.pem" -inkey "$secrets/code.key" -passin "file:$secrets/password" \
  -passout "file:$secrets/export-password" -out "$secrets/code.pfx"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Dorvex Test Server" -passout "file:$secrets/password" \
  -addext extendedKeyUsage=serverAuth -keyout "$secrets/server.key" -out "$secrets/server.pem" 2>/dev/null
# A code-signing certificate that expired in 2020, written by `openssl ca` with its text dump before
# the PEM block, as certificate files often have.
cat >"$secrets/ca.cnf" <<CONF
[ca]
default_ca = old
[old]
database = $secrets/index
new_certs_dir = $secrets
serial = $secrets/serial
default_md = sha256
policy = any
x509_extensions = code
[any]
commonName = supplied
[code]
extendedKeyUsage = codeSigning
CONF
: >"$secrets/index"
echo 01 >"$secrets/serial"
openssl req -new -newkey rsa:2048 -subj "/CN=Dorvex Test Expired" -passout "file:$secrets/password" \
  -keyout "$secrets/expired.key" -out "$secrets/expired.csr" 2>/dev/null
openssl ca -batch -config "$secrets/ca.cnf" -selfsign -keyfile "$secrets/expired.key" -passin "file:$secrets/password" \
  -in "$secrets/expired.csr" -startdate 20200101000000Z -enddate 20200102000000Z -out "$secrets/expired.pem" 2>/dev/null

# The same sources compiled with the same flags by the test command's builds come from the cache.
cache=()
if command -v ccache >/dev/null; then
  cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
fi
release() { # log [scripts/release options]: the vendor's release, with the build folders kept here
  local log=$1
  shift
  "$src/scripts/release" --key "$secrets/vendor.key" --no-web --no-deb --out "$out" \
    --build-dir "$work/linux" --windows-build-dir "$work/windows" "${cache[@]}" \
    -DDORVEX_SERVER_ORIGIN=https://dorvex.example -DDORVEX_UPDATER_PUBKEY="$(base64 -w0 "$secrets/vendor.pub")" \
    "$@" </dev/null >"$work/$log" 2>&1
}

started=$SECONDS
release signed.log --authenticode-cert "$secrets/code.pfx" --authenticode-password-file "$secrets/password" \
  --windows-bootstrapper "$stand_in" ||
  fail "the release failed: $(tail -n 30 "$work/signed.log")"
echo "release built and packed in $((SECONDS - started)) s"
! grep -qF "$(head -n 1 "$secrets/password")" "$work/signed.log" || fail "the release printed the certificate's password"

# The manifest announces one installer for both Windows entries, signed for its version.
version=$(sed -nE 's/^\{"version":"([^"]+)".*/\1/p' "$out/latest.json")
[[ -n $version ]] || fail "no version in latest.json: $(cat "$out/latest.json")"
setup=Dorvex-$version-windows-x86_64-setup.exe
for entry in windows-x86_64-nsis windows-x86_64; do
  grep -qF "\"$entry\":{\"url\":\"https://dorvex.example/download/$setup\"" "$out/latest.json" ||
    fail "latest.json has no $entry entry for $setup: $(cat "$out/latest.json")"
done
minisign -Vm "$out/$setup" -p "$secrets/vendor.pub" -x "$out/$setup.minisig" | grep -q "version:$version\$" ||
  fail "the installer's minisign signature does not name version $version"

# The sign-in page links to a file the release wrote: the same installer.
link=$(sed -nE 's|.*href="/download/([^"]+)".*|\1|p' "$src/web/src/screens/Landing.tsx")
[[ -n $link && -f $out/$link ]] || fail "the page links to /download/$link, which the release did not write: $(ls "$out")"
cmp -s "$out/$link" "$out/$setup" || fail "/download/$link is not the released installer"

verify() { # file -> its Authenticode signature checks out against the test certificate
  osslsigncode verify -in "$1" -CAfile "$secrets/code.pem" >"$work/verify.log" 2>&1 &&
    grep -q 'Subject: /CN=Dorvex Test Code Signing' "$work/verify.log" ||
    fail "$(basename "$1"): no valid signature by the test certificate: $(cat "$work/verify.log")"
}
verify "$out/$setup"

# Installed under wine: the program and the uninstaller are the signed ones, the loader beside them.
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
program_dir=$(unix_path 'C:\Program Files\Dorvex')
uninstall() {
  [[ -x $program_dir/uninstall.exe ]] || return 0
  "$wine" "$program_dir/uninstall.exe" /S >/dev/null 2>&1 || true
  # The uninstaller copies itself to the temporary folder and returns at once.
  local deadline=$((SECONDS + 60))
  while [[ -e $program_dir/Dorvex.exe ]] && ((SECONDS < deadline)); do sleep 0.2; done
}
trap uninstall EXIT
uninstall
engine_key='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
"$wine" reg delete "HKLM\\SOFTWARE\\WOW6432Node\\$engine_key" /f >/dev/null 2>&1 || true
"$wine" reg delete "HKCU\\Software\\$engine_key" /f >/dev/null 2>&1 || true
rm -f "$work/bootstrapper.log"
DORVEX_STAND_IN_LOG=$("$wine" winepath -w "$work/bootstrapper.log" 2>/dev/null | tr -d '\r') \
  "$wine" "$out/$link" /S >"$work/install.log" 2>&1 || fail "the installer failed: $(cat "$work/install.log")"
[[ $(cat "$work/bootstrapper.log" 2>/dev/null) == $'/silent\n/install\n--' ]] ||
  fail "the signed installer did not run the bootstrapper as it should: $(cat "$work/bootstrapper.log" 2>&1)"
[[ -f $program_dir/Dorvex.exe ]] || fail "nothing was installed: $(ls "$program_dir" 2>&1)"
cmp -s "$program_dir/Dorvex.exe" "$work/windows/release-package/Dorvex.exe" || fail "the installed program is not the released one"
sdk=$(sed -nE "s/^DORVEX_WEBVIEW2_LICENCE='(.*)\/LICENSE.txt'$/\1/p" "$work/windows/generated/release.env")
cmp -s "$program_dir/WebView2Loader.dll" "$sdk/build/native/x64/WebView2Loader.dll" || fail "WebView2Loader.dll is not the SDK's"
cmp -s "$program_dir/WebView2Loader-LICENSE.txt" "$sdk/LICENSE.txt" || fail "the loader's licence is missing"
verify "$program_dir/Dorvex.exe"
verify "$program_dir/uninstall.exe"
uninstall
[[ ! -e $program_dir/Dorvex.exe ]] || fail "the uninstaller left the program"

# Refused releases: each ends with its cause and leaves --out as it was, with no staging folder.
listing() { (cd "$out" && ls -A && find . -type f -exec sha256sum {} + | sort); }
before=$(listing)
refused() { # name expected-message [scripts/release options]
  local name=$1 message=$2 status=0
  shift 2
  release "$name.log" "$@" || status=$?
  ((status != 0)) || fail "$name: the release succeeded"
  grep -qF -- "$message" "$work/$name.log" || fail "$name: the output does not say \"$message\": $(tail -n 20 "$work/$name.log")"
  [[ $(listing) == "$before" ]] ||
    fail "$name: --out changed: $(ls -A "$out")"
}
refused missing_bootstrapper "cannot read the bootstrapper" --windows-bootstrapper "$work/no-such-setup.exe"
refused wrong_password "wrong password" \
  --authenticode-cert "$secrets/code.pfx" --authenticode-password-file "$secrets/wrong-password"
refused not_for_code "is not for code signing" --authenticode-cert "$secrets/server.pem" \
  --authenticode-key "$secrets/server.key" --authenticode-password-file "$secrets/password"
refused expired "expired on Jan  2 00:00:00 2020" --authenticode-cert "$secrets/expired.pem" \
  --authenticode-key "$secrets/expired.key" --authenticode-password-file "$secrets/password"
refused foreign_key "does not belong to the certificate" --authenticode-cert "$secrets/code.pem" \
  --authenticode-key "$secrets/server.key" --authenticode-password-file "$secrets/password"
# Fails after the Linux package is made; without a certificate the release says it is unsigned.
refused late_failure "No such preset" --windows-preset no-such-preset
grep -q "UNSIGNED Windows release" "$work/late_failure.log" || fail "an unsigned release does not say so"
echo "passed"
