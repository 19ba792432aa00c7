#!/usr/bin/env bash
# End-to-end tests: the real program against the development server, driven the way a user drives
# it, with xdotool under a (virtual) display. Observations come from what a peer can see: the
# server's log and accounts, the files the program writes, the windows and the exit status.
#
#   e2e.sh BUILD_DIR SCENARIO        (scenarios: the functions named scenario_*)
set -euo pipefail

build=$(cd "${1:?usage: e2e.sh BUILD_DIR SCENARIO}" && pwd)
scenario=${2:?usage: e2e.sh BUILD_DIR SCENARIO}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
dorvex_bin="$build/Dorvex"
server_bin="$build/tools/devserver/dorvex-devserver"
demo_password=demo-parola-2026

if [[ ! -x $dorvex_bin || ! -x $server_bin ]]; then
  echo "FAILED: build Dorvex and dorvex-devserver in $build first" >&2
  exit 1
fi

# Everything the program and the server keep goes to a private folder of this run.
work=$(mktemp -d /tmp/dorvex-e2e.XXXXXX)
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/runtime" COMPUTERNAME="E2E-PC" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
saved_login="$XDG_DATA_HOME/com.dorvex.shell/login.dat"
server_log="$work/server.log"
touch "$server_log"

server_pid="" dorvex_pid="" helpers=()
finish() {
  local status=$?
  set +e # clean up everything, even what has already ended
  [[ -n $dorvex_pid ]] && kill "$dorvex_pid" 2>/dev/null
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if ((status != 0)); then
    echo "---- server log (last lines) ----" >&2
    tail -n 40 "$server_log" >&2
    echo "---- program output ----" >&2
    tail -n 40 "$work/dorvex.log" 2>/dev/null >&2
    echo "(kept $work)" >&2
  else
    rm -rf "$work"
  fi
}
trap finish EXIT

# fail, wait_for
source "$top/tests/support/testlib.sh"

# A session bus of this run's own with a Secret Service on it (gnome-keyring, its login keyring
# unlocked here), so that the program keeps its data-protection key in a keyring as on a desktop,
# and never in the keyring of whoever runs the tests. Both end with the run.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
helpers+=("$(cat "$work/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
# In the foreground, so that the cleanup ends it by its process id.
printf %s e2e-login | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
helpers+=($!)
keyring_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
wait_for 10 "the keyring" keyring_up
data_protection_key="$XDG_CONFIG_HOME/com.dorvex.shell/data-protection.key"

# Log positions: `mark` remembers where the log stands, `seen` looks only at what came after.
mark=0
set_mark() { mark=$(wc -l <"$server_log"); }
seen() { tail -n +$((mark + 1)) "$server_log" | grep -qF -- "$1"; }
expect_log() { wait_for "${2:-20}" "\"$1\" in the server log" seen "$1"; }

# A display of its own, even when one is set: typed keys go to the focused window, and another test
# sharing the display could take the focus.
display_up() { xdpyinfo >/dev/null 2>&1; }
start_display() {
  local number=90
  while [[ -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  helpers+=($!)
  export DISPLAY=":$number"
  wait_for 10 "the virtual display" display_up
  openbox >/dev/null 2>&1 &
  helpers+=($!)
}

# The harness asks with HEAD, so that the page's own probes (GET) stand apart in the log.
server_up() { curl -sI --max-time 1 --cacert "$top/.devcerts/ca.pem" https://localhost:8443/health >/dev/null; }
start_server() {
  server_up && fail "something else answers on https://localhost:8443"
  "$server_bin" --data "$work/server" --release "$work/release" "$@" >>"$server_log" 2>&1 &
  server_pid=$!
  wait_for 20 "the development server" server_up
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" || true
  server_pid=""
}
admin() { "$server_bin" --data "$work/server" admin "$@" >/dev/null; }

page_drawn() {
  import -window root "$work/screen.png" 2>/dev/null && (($(identify -format '%k' "$work/screen.png") > 64))
}
window_count() { xdotool search --onlyvisible --pid "$dorvex_pid" 2>/dev/null | wc -l; }
has_windows() { (($(window_count) >= $1)); }
no_windows() { (($(window_count) == 0)); }
main_window() { xdotool search --onlyvisible --pid "$dorvex_pid" 2>/dev/null | head -n 1; }

# Starts the program and waits for the sign-in page: it probes the server as soon as it runs, and is
# on screen once the screen shows more than the window's plain background colour.
# With "nowait" it returns at once, for a program that may be gone before it has drawn anything.
start_dorvex() {
  set_mark
  "$dorvex_bin" >>"$work/dorvex.log" 2>&1 &
  dorvex_pid=$!
  [[ ${1:-} == nowait ]] && return
  wait_for 30 "the main window" has_windows 1
  if server_up; then expect_log "GET /health" 30; fi
  wait_for 40 "the sign-in page to be drawn" page_drawn
  # A person reads the page before typing; DORVEX_E2E_TYPE_AT_ONCE=1 types the moment it is drawn.
  [[ -n ${DORVEX_E2E_TYPE_AT_ONCE:-} ]] || sleep 2
  xdotool windowactivate --sync "$(main_window)" >/dev/null 2>&1 || true
}
# Ends the program the way a user does, with the window manager's close.
close_window() { xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 >/dev/null 2>&1 || true; }
dorvex_gone() { ! kill -0 "$dorvex_pid" 2>/dev/null; }
stop_dorvex() {
  kill "$dorvex_pid" 2>/dev/null || true
  wait "$dorvex_pid" 2>/dev/null || true
  dorvex_pid=""
}

press() { xdotool key --clearmodifiers "$@"; }
# Clicks at a point of a window, dx from its left edge (from its right edge when negative) and dy down.
click_in() {
  # shellcheck disable=SC2034 # all set by the eval
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local x=$(($2 < 0 ? X + WIDTH + $2 : X + $2))
  xdotool mousemove --sync "$x" $((Y + $3)) click 1
}
type_text() { xdotool type --clearmodifiers --delay 25 -- "$1"; }
# The user-name field has the focus when the page appears; the password field is two tabs on
# (past the forgotten-password button).
sign_in() {
  press ctrl+a
  type_text "$1"
  press Tab Tab ctrl+a
  type_text "$2"
  press Return
}
device_in_log() { grep -o '(device [0-9a-f]*' "$server_log" | tail -n 1; }

# ---- scenarios ----

scenario_sign_in_and_saved_login() {
  start_server
  start_dorvex
  set_mark
  sign_in demo "$demo_password"
  expect_log 'sign-in of "demo": ticket issued'
  expect_log "GET /auth/ticket -> 303"
  expect_log "GET /app/ -> 200"
  local first_key
  first_key=$(device_in_log)
  [[ -f $saved_login ]] || fail "the remembered login was not saved"
  # The key that seals it is in the keyring: a copy of the home folder does not open it.
  [[ $(stat -c %s "$data_protection_key") != 32 ]] || fail "the data-protection key is in the home folder"
  stop_dorvex

  # Restarted, the page offers the remembered login: Enter alone signs in with it.
  start_dorvex
  set_mark
  press Return
  expect_log 'sign-in of "demo": ticket issued'
  expect_log "GET /app/ -> 200"
  [[ $(device_in_log) == "$first_key" ]] || fail "the second sign-in came from another key"
  stop_dorvex
}

scenario_changed_password_forgets_saved_login() {
  start_server
  start_dorvex
  set_mark
  sign_in demo "$demo_password"
  expect_log "GET /app/ -> 200"
  stop_dorvex
  stop_server
  admin set-password demo <<<"a-new-password-2026"
  start_server
  start_dorvex
  set_mark
  press Return
  expect_log 'sign-in of "demo": auth.invalid_credentials'
  wait_for 10 "login.dat to be deleted" test ! -e "$saved_login"
}

# Each attempt on a fresh start of the program: a refused attempt leaves the page without a focused
# field, where a user would click first.
scenario_refusals() {
  start_server
  start_dorvex
  set_mark
  sign_in demo "wrong password"
  expect_log 'sign-in of "demo": auth.invalid_credentials'
  stop_dorvex

  start_dorvex
  set_mark
  sign_in demo "$demo_password"
  # Stage by stage, so that a failure names the one that stopped: the ticket, the window's hand-over
  # to the server, the interface.
  expect_log 'sign-in of "demo": ticket issued'
  expect_log "GET /auth/ticket -> 303"
  expect_log "GET /app/ -> 200"
  stop_dorvex

  stop_server
  admin revoke-devices demo
  start_server
  start_dorvex
  set_mark
  press Return
  expect_log 'sign-in of "demo": auth.device_revoked'
  stop_dorvex

  stop_server
  admin forget-devices demo
  admin set-device-limit demo 0
  start_server
  start_dorvex
  set_mark
  press Return
  expect_log 'sign-in of "demo": auth.device_limit'
  stop_dorvex

  # Started while the server is away, the program stays up, and signs in once the server is back
  # and the page's next probe has found it.
  stop_server
  admin set-device-limit demo 2
  start_dorvex
  sleep 3
  dorvex_gone && fail "the program ended while the server was away"
  start_server
  set_mark
  expect_log "GET /health" 15
  sleep 0.5
  press Return
  expect_log 'sign-in of "demo": ticket issued'
}

scenario_demo_interface() {
  start_server
  start_dorvex
  set_mark
  sign_in demo "$demo_password"
  expect_log "GET /app/demo.js -> 200"
  expect_log "GET /api/session -> 200"
  sleep 1
  local main
  main=$(main_window)

  # Save a file through the real dialog.
  mkdir -p "$work/saved"
  press alt+1
  wait_for 15 "the save dialog" has_windows 2
  sleep 1
  press ctrl+a
  type_text "$work/saved/raport.csv"
  press Return
  wait_for 15 "the saved file" test -s "$work/saved/raport.csv"
  [[ $(cat "$work/saved/raport.csv") == $'piesa;lungime;latime\nlateral;720;560' ]] || fail "wrong file content"

  # The element window opens once, however often it is asked for.
  xdotool windowactivate --sync "$main" >/dev/null
  set_mark
  press alt+e
  expect_log "GET /app/elements.html -> 200"
  wait_for 15 "the element window" has_windows 2
  xdotool windowactivate --sync "$main" >/dev/null
  press alt+e
  sleep 2
  (($(window_count) == 2)) || fail "a second element window opened"
  local loads
  loads=$(tail -n +$((mark + 1)) "$server_log" | grep -c "GET /app/elements.html")
  ((loads == 1)) || fail "the element page loaded $loads times"

  # A close with unsaved work asks first; "No" (the default) keeps the window.
  xdotool windowactivate --sync "$main" >/dev/null
  press alt+u
  sleep 1
  close_window "$main"
  wait_for 10 "the close question" has_windows 3
  press Return
  sleep 1
  dorvex_gone && fail "the window closed although the question was answered No"

  # The demo's title bar: its maximise button toggles the frameless window's state, and its close
  # button asks the same question as the window manager's close.
  local before_size after_size
  before_size=$(xdotool getwindowgeometry "$main" | grep Geometry)
  click_in "$main" -69 20
  sleep 1
  after_size=$(xdotool getwindowgeometry "$main" | grep Geometry)
  [[ $before_size != "$after_size" ]] || fail "the maximise button did nothing ($before_size)"
  click_in "$main" -23 20
  wait_for 10 "the close question from the title bar" has_windows 3
  press Return
  sleep 1
  dorvex_gone && fail "the title bar's close ignored the unsaved work"

  # Signing out returns to the sign-in page, which probes the server again.
  xdotool windowactivate --sync "$main" >/dev/null
  press alt+c
  sleep 1
  set_mark
  press alt+q
  expect_log "POST /api/sign-out -> 200"
  expect_log "GET /health"
  wait_for 10 "the element window to close" test "$(window_count)" -eq 1

  # Nothing is unsaved on the sign-in page: closing ends the program with status 0.
  close_window "$main"
  wait_for 15 "the program to end" dorvex_gone
  local status=0
  wait "$dorvex_pid" || status=$?
  dorvex_pid=""
  ((status == 0)) || fail "the program ended with status $status"
}

scenario_update_installs_signed_package() {
  "$top/tools/devserver/make-test-release" --release-dir "$work/release" --record "$work/installer.log" \
    --pad-kib 512 >/dev/null
  start_server --download-pause-ms 60
  start_dorvex nowait
  expect_log "GET /download/latest.json -> 200"
  wait_for 60 "the test installer" test -s "$work/installer.log"
  [[ $(cat "$work/installer.log") == "version=0.1.6 args=--passive --update --restart --args " ]] ||
    fail "the installer was started with: $(cat "$work/installer.log")"
  wait_for 15 "the program to end for the installer" dorvex_gone
  local status=0
  wait "$dorvex_pid" || status=$?
  dorvex_pid=""
  ((status == 0)) || fail "the program ended with status $status"
}

scenario_update_refuses_foreign_signature() {
  minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
  "$top/tools/devserver/make-test-release" --release-dir "$work/release" --record "$work/installer.log" \
    --key "$work/other.key" --pad-kib 16 >/dev/null
  start_server
  start_dorvex
  expect_log "GET /download/Dorvex-0.1.6-linux-x86_64.run -> 200" 30
  sleep 3
  [[ -e $work/installer.log ]] && fail "a package signed with another key was started"
  dorvex_gone && fail "the program ended"
  # The refused update leaves the sign-in working.
  set_mark
  sign_in demo "$demo_password"
  expect_log 'sign-in of "demo": ticket issued'
}

# The whole release path: version N installed with the real installer, N+1 made by scripts/release
# from the same source and announced by the server; the program downloads it, verifies it, starts the
# installer and ends; N+1 replaces it and starts with the same arguments, and the saved login still
# signs in. Both are built like a release (signed versions required) with a key made here and the
# development server's origin, in a build folder of their own that N+1 rebuilds only in part. Linux
# only: the Windows release has a test of its own under wine.
scenario_update_replaces_the_installed_program() {
  local releases werror key_b64 status=0
  releases=$(dirname "$build")/e2e-release
  werror=$(sed -n 's/^DORVEX_WARNINGS_AS_ERRORS:BOOL=//p' "$build/CMakeCache.txt")
  minisign -G -W -p "$work/test.pub" -s "$work/test.key" >/dev/null
  key_b64=$(base64 -w0 "$work/test.pub")
  local cache=()
  if command -v ccache >/dev/null; then
    # The same sources compiled in a sibling folder with the same flags come from the cache.
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  fi
  release() { # version out-folder [scripts/release options]
    local version=$1 out=$2
    shift 2
    "$top/scripts/release" --preset dev --build-dir "$releases" --no-web --no-windows --key "$work/test.key" \
      --version "$version" --out "$out" -DDORVEX_UPDATER_PUBKEY="$key_b64" -DDORVEX_REQUIRE_SIGNED_VERSION=ON \
      -DDORVEX_WARNINGS_AS_ERRORS="${werror:-OFF}" "${cache[@]}" "$@" >>"$work/release.log" 2>&1 ||
      fail "scripts/release $version: $(tail -n 30 "$work/release.log")"
  }
  local started=$SECONDS
  release 2.0.0 "$work/n" --no-deb
  echo "release 2.0.0 built in $((SECONDS - started)) s"
  sh "$work/n/Dorvex-2.0.0-linux-x86_64.run" --passive >>"$work/install.log" 2>&1 || fail "installing 2.0.0"
  local lib_root=$HOME/.local/lib/dorvex
  dorvex_bin=$HOME/.local/bin/dorvex
  [[ $(readlink "$lib_root/current") == 2.0.0 && -x $dorvex_bin ]] || fail "2.0.0 is not installed"
  desktop-file-validate "$XDG_DATA_HOME/applications/com.dorvex.shell.desktop" || fail "desktop entry"
  appstreamcli validate --no-net "$XDG_DATA_HOME/metainfo/com.dorvex.shell.metainfo.xml" >/dev/null ||
    fail "metainfo"

  # N signs in once, which makes the device key and the saved login.
  start_server
  start_dorvex
  set_mark
  sign_in demo "$demo_password"
  expect_log "GET /app/ -> 200"
  stop_dorvex
  local data=$XDG_DATA_HOME/com.dorvex.shell before
  before=$(cd "$data" && sha256sum device.key login.dat) || fail "no device key or saved login"

  started=$SECONDS
  release 2.0.1 "$work/release"
  echo "release 2.0.1 built in $((SECONDS - started)) s"
  # Its Debian package, for installs by the package manager: the program, launcher and desktop files,
  # and dependencies on the engine's libraries.
  local deb=$work/release/dorvex_2.0.1_amd64.deb depends
  [[ -f $deb ]] || fail "no Debian package: $(ls "$work/release")"
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libcurl4; do
    [[ $depends == *"$package"* ]] || fail "the Debian package does not depend on $package: $depends"
  done
  dpkg-deb -c "$deb" >"$work/deb-files"
  for file in ./usr/lib/dorvex/Dorvex ./usr/lib/dorvex/install-kind ./usr/bin/dorvex ./usr/share/applications/com.dorvex.shell.desktop \
    ./usr/share/metainfo/com.dorvex.shell.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/com.dorvex.shell.png; do
    grep -q " $file\( \|$\)" "$work/deb-files" || fail "the Debian package lacks $file"
  done
  # The package manager updates a program installed from the package, not the program itself.
  [[ $(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/dorvex/install-kind) == deb ]] ||
    fail "the Debian package does not mark its program as the package manager's"
  set_mark
  "$dorvex_bin" --from-e2e "two words" >>"$work/dorvex.log" 2>&1 &
  dorvex_pid=$!
  expect_log "GET /download/Dorvex-2.0.1-linux-x86_64.run -> 200" 60
  wait_for 30 "2.0.0 to end for the installer" dorvex_gone
  wait "$dorvex_pid" || status=$?
  dorvex_pid=""
  ((status == 0)) || fail "2.0.0 ended with status $status"
  installed_new() { [[ $(readlink "$lib_root/current") == 2.0.1 ]]; }
  wait_for 60 "2.0.1 to be installed" installed_new
  running_new() {
    local p
    for p in /proc/[0-9]*; do
      if [[ $(readlink "$p/exe" 2>/dev/null) == "$lib_root/2.0.1/bin/Dorvex" ]]; then
        dorvex_pid=${p#/proc/}
        return 0
      fi
    done
    return 1
  }
  wait_for 30 "2.0.1 to start" running_new
  local args
  args=$(tr '\0' '|' <"/proc/$dorvex_pid/cmdline")
  [[ $args == *"/dorvex|--from-e2e|two words|" ]] || fail "2.0.1 was started with: $args"
  [[ $(cd "$data" && sha256sum device.key login.dat) == "$before" ]] || fail "the update changed the user's data"
  [[ -d $lib_root/2.0.0 ]] || fail "the previous version was removed at once"

  # N+1 on the saved login.
  wait_for 30 "the main window of 2.0.1" has_windows 1
  wait_for 40 "the sign-in page of 2.0.1" page_drawn
  sleep 2
  xdotool windowactivate --sync "$(main_window)" >/dev/null 2>&1 || true
  set_mark
  press Return
  expect_log 'sign-in of "demo": ticket issued'
  expect_log "GET /app/ -> 200"
  stop_dorvex

  sh "$work/n/Dorvex-2.0.0-linux-x86_64.run" --uninstall >>"$work/install.log" 2>&1 || fail "uninstall"
  [[ ! -e $dorvex_bin && ! -e $lib_root ]] || fail "uninstall left the program"
  [[ $(cd "$data" && sha256sum device.key login.dat) == "$before" ]] || fail "uninstall touched the user's data"
}

# The installed program (this build, as 0.1.5, put in place by the real installer) finds 0.1.6,
# signed and whole, whose installer passes its check and then fails: its archive holds no program.
# The program ends for the installer, the installer brings 0.1.5 back with the same arguments, and
# neither that start nor the next downloads 0.1.6 again.
scenario_update_failing_installer_brings_the_old_version_back() {
  local lib_root=$HOME/.local/lib/dorvex launcher=$HOME/.local/bin/dorvex
  convert -size 64x64 xc:'#b91c1c' "$work/icon.png"
  "$top/packaging/linux/pack-installer" --program "$dorvex_bin" --version 0.1.5 --icon "$work/icon.png" \
    --out "$work/old.run" --strip >>"$work/install.log" 2>&1 || fail "packing 0.1.5: $(tail -n 5 "$work/install.log")"
  sh "$work/old.run" --passive >>"$work/install.log" 2>&1 || fail "installing 0.1.5"
  [[ $(cat "$lib_root/current/bin/install-kind") == user ]] || fail "no install kind beside the program"

  # 0.1.6: the real installer around an archive without the program.
  mkdir -p "$work/broken/share"
  tar -czf "$work/broken.tgz" -C "$work/broken" .
  sed -e 's|@VERSION@|0.1.6|g' -e 's|@IDENTIFIER@|com.dorvex.shell|g' -e 's|@PRODUCT@|Dorvex|g' \
    -e "s|@PAYLOAD_SHA256@|$(sha256sum "$work/broken.tgz" | cut -d' ' -f1)|g" -e 's|@NEEDS@||g' \
    "$top/packaging/linux/installer.sh" >"$work/broken.run"
  cat "$work/broken.tgz" >>"$work/broken.run"
  sh "$work/broken.run" --check >/dev/null || fail "the broken installer does not pass its check"
  "$top/tools/devserver/make-test-release" --release-dir "$work/release" --package "$work/broken.run" >/dev/null

  start_server
  set_mark
  dorvex_bin=$launcher
  "$launcher" --from-e2e "two words" >>"$work/dorvex.log" 2>&1 &
  dorvex_pid=$!
  expect_log "GET /download/Dorvex-0.1.6-linux-x86_64.run -> 200" 60
  wait_for 30 "0.1.5 to end for the installer" dorvex_gone
  local status=0
  wait "$dorvex_pid" || status=$?
  dorvex_pid=""
  ((status == 0)) || fail "0.1.5 ended with status $status"
  running_old() {
    local p
    for p in /proc/[0-9]*; do
      if [[ $(readlink "$p/exe" 2>/dev/null) == "$lib_root/0.1.5/bin/Dorvex" ]]; then
        dorvex_pid=${p#/proc/}
        return 0
      fi
    done
    return 1
  }
  wait_for 60 "0.1.5 to be started again" running_old
  local args
  args=$(tr '\0' '|' <"/proc/$dorvex_pid/cmdline")
  [[ $args == *"/dorvex|--from-e2e|two words|" ]] || fail "0.1.5 was started again with: $args"
  [[ $(readlink "$lib_root/current") == 0.1.5 ]] || fail "current is $(readlink "$lib_root/current")"
  wait_for 30 "the main window of 0.1.5" has_windows 1
  # The restarted program asks again, finds 0.1.6 on record and leaves it.
  local gets
  expect_log "GET /download/latest.json -> 200" 30
  sleep 3
  gets=$(grep -c "GET /download/Dorvex-0.1.6-linux-x86_64.run" "$server_log" || true)
  ((gets == 1)) || fail "the package was downloaded $gets times"
  dorvex_gone && fail "the restarted 0.1.5 ended"
  [[ -z $(find "$TMPDIR" -maxdepth 1 -name 'dorvex-update-*') ]] || fail "the installer's private folder stays"
  grep -q '"version":"0.1.6"' "$XDG_DATA_HOME/com.dorvex.shell/update-declined.json" || fail "0.1.6 is not on record"
  stop_dorvex

  # The next start, by the user, does not repeat it either, and the sign-in works.
  start_dorvex
  expect_log "GET /download/latest.json -> 200" 30
  sleep 3
  gets=$(grep -c "GET /download/Dorvex-0.1.6-linux-x86_64.run" "$server_log" || true)
  ((gets == 1)) || fail "the next start downloaded the package again"
  set_mark
  sign_in demo "$demo_password"
  expect_log 'sign-in of "demo": ticket issued'
  stop_dorvex
  sh "$work/old.run" --uninstall >>"$work/install.log" 2>&1 || fail "uninstall"
}

# A server at the program's address that answers the health probe and then keeps silent at one
# path (and at everything after it): the sign-in waits on it for as long as its time-outs allow.
start_silent_server() {
  local silent_at=$1
  server_up && fail "something else answers on https://localhost:8443"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
    -keyout "$work/silent.key" -out "$work/silent.csr" 2>/dev/null
  openssl x509 -req -in "$work/silent.csr" -CA "$top/.devcerts/ca.pem" -CAkey "$top/.devcerts/ca.key" \
    -CAcreateserial -CAserial "$work/silent.srl" -days 2 \
    -extfile <(printf 'subjectAltName=DNS:localhost,IP:127.0.0.1') -out "$work/silent.pem" 2>/dev/null
  python3 - "$silent_at" "$work/silent.pem" "$work/silent.key" >>"$server_log" 2>&1 <<'PY' &
import http.server, json, socket, ssl, sys, time
silent_at, cert, key = sys.argv[1:4]
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_HEAD(self):
        self.answer(200)
    def do_GET(self):
        print(f"GET {self.path}", flush=True)
        self.answer(200 if self.path == "/health" else 404, b"ok")
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        print(f"POST {self.path}", flush=True)
        if self.path == silent_at:
            print(f"silent at {self.path}", flush=True)
            time.sleep(3600)
        self.answer(200, json.dumps({"nonce": "n" * 43}).encode())
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    # The development server's closed connections wait out TIME_WAIT on this port with SO_REUSEPORT
    # (cpp-httplib's default); binding over them needs the same option, not only SO_REUSEADDR.
    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        super().server_bind()
server = Server(("127.0.0.1", 8443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.daemon_threads = True
server.serve_forever()
PY
  server_pid=$!
  wait_for 20 "the silent server" server_up
}

# While a sign-in waits on a silent server (at the challenge, then at the login), closing the window
# ends the program within a moment, and a start right after is a first instance with its own window.
scenario_quick_end_while_server_silent() {
  local stage
  for stage in /auth/challenge /auth/login; do
    start_silent_server "$stage"
    start_dorvex
    set_mark
    sign_in demo "$demo_password"
    expect_log "silent at $stage"
    close_window "$(main_window)"
    wait_for 10 "the window to close" no_windows
    local closed=$EPOCHREALTIME
    wait_for 10 "the program to end" dorvex_gone
    local ended=$EPOCHREALTIME
    wait "$dorvex_pid" 2>/dev/null || true
    echo "silent at $stage: the program ended $(awk "BEGIN { printf \"%.2f\", $ended - $closed }") s after its window closed"
    # Generous for a loaded machine; before the change it ran on for about half a minute.
    awk "BEGIN { exit !($ended - $closed < 3) }" || fail "the program ran on after its window closed"
    # A start right after is a first instance: it shows a window instead of handing over and ending.
    start_dorvex
    stop_dorvex
    stop_server
  done
}

declare -F "scenario_$scenario" >/dev/null || fail "no scenario \"$scenario\""
start_display
"scenario_$scenario"
echo "passed: $scenario"
