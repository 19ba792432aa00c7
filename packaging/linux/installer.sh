#!/bin/sh
# Dorvex installer: a POSIX shell script with the program appended as a gzip-compressed tar archive
# after the marker line at its end. scripts/release fills in the values between @ signs.
#
#   sh Dorvex-<version>-linux-x86_64.run [--passive] [--update] [--restart] [--system] [--args ARG...]
#   sh Dorvex-<version>-linux-x86_64.run --check [--system]
#   sh Dorvex-<version>-linux-x86_64.run --uninstall [--system]
#
# Per user (no root needed) the program goes to ~/.local/lib/dorvex/<version>, the launcher to
# ~/.local/bin/dorvex, the desktop entry, icons and AppStream metainfo under ~/.local/share. With
# --system (as root) the same goes to /opt/dorvex, /usr/local/bin and /usr/local/share. The new version
# is unpacked beside the old one and a single rename of the "current" link switches them, so an
# interrupted install leaves the old version working. The user's data folder is never touched.
# One install runs at a time (a lock in the install folder, held for the whole run). --check only
# tries what can fail (libraries, an install folder that can hold and run programs, free space, the
# payload's checksum) and changes nothing; the program runs it before it hands over and ends. With
# --restart the launcher is started again however the install ends, so a failed update brings the
# old version back. Beside the program the install writes bin/install-kind
# ("user" or "system"): the program reads it to learn how it is updated.
set -u

version='@VERSION@'
identifier='@IDENTIFIER@'
product='@PRODUCT@'
payload_sha256='@PAYLOAD_SHA256@'
# "shared-library Debian-package" pairs the program needs, one pair a line.
needs='@NEEDS@'

passive=false update=false restart=false system=false uninstall=false check=false
while [ $# -gt 0 ]; do
  case $1 in
    --passive) passive=true ;;
    --update) update=true ;;
    --restart) restart=true ;;
    --system) system=true ;;
    --uninstall) uninstall=true ;;
    --check) check=true ;;
    --args) shift; break ;;
    -h | --help)
      sed -n '5,7p' "$0" | sed 's/^# *//'
      exit 0 ;;
    *) echo "$product installer: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
# What is left in "$@" is handed to the restarted program.

say() { printf '%s installer: %s\n' "$product" "$*"; }
die() { printf '%s installer: %s\n' "$product" "$*" >&2; exit 1; }

if $system; then
  [ "$(id -u)" -eq 0 ] || die "--system installs for every user and needs root"
  # Installing as root for everyone: nothing of the caller's environment decides which programs run
  # or what the files' modes are.
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  export PATH
  umask 022
  kind=system
  lib_root=/opt/dorvex
  bin_dir=/usr/local/bin
  share_dir=/usr/local/share
else
  [ -n "${HOME:-}" ] || die "HOME is not set"
  lib_root=$HOME/.local/lib/dorvex
  bin_dir=$HOME/.local/bin
  share_dir=${XDG_DATA_HOME:-$HOME/.local/share}
  case $share_dir in /*) ;; *) share_dir=$HOME/.local/share ;; esac
  kind=user
fi
launcher=$bin_dir/dorvex
desktop_file=$share_dir/applications/$identifier.desktop
metainfo_file=$share_dir/metainfo/$identifier.metainfo.xml
icon_sizes='32 48 64 128 256 512'

# A line break cannot be written into a desktop entry's Exec line, nor be handled safely by the
# tools below: such a folder is refused before anything changes.
newline='
'
case $lib_root$bin_dir$share_dir in
  *"$newline"*) die "the install folders contain a line break; set HOME or XDG_DATA_HOME to a folder without one" ;;
esac

refresh_desktop() {
  command -v update-desktop-database >/dev/null 2>&1 &&
    update-desktop-database -q "$share_dir/applications" 2>/dev/null
  command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$share_dir/icons/hicolor/index.theme" ] &&
    gtk-update-icon-cache -q -t "$share_dir/icons/hicolor" 2>/dev/null
  return 0
}

# The program's single-instance lock, found by the program's own rule: the session's runtime folder,
# else a folder of this user under TMPDIR (when it is an absolute path) or /tmp.
runtime=${XDG_RUNTIME_DIR:-}
case $runtime in
  /*) ;;
  *)
    case ${TMPDIR:-} in /*) runtime=$TMPDIR ;; *) runtime=/tmp ;; esac
    runtime=$runtime/dorvex-$(id -u) ;;
esac
instance_lock=$runtime/$identifier.lock
waited=false
# In update mode the running program is still ending. It holds its single-instance lock until then;
# waiting on the lock (bounded, the program may be stuck) avoids replacing files under it, and a
# program started again before it is gone would only hand over to it and end.
wait_for_program() {
  $waited && return 0
  waited=true
  if [ -e "$instance_lock" ] && command -v flock >/dev/null 2>&1; then
    $passive && say "waiting for $product to end"
    flock -w 30 "$instance_lock" true 2>/dev/null || say "$product did not end within 30 s; going on"
  fi
  return 0
}

self=$0
case $self in /*) ;; *) self=$(pwd)/$self ;; esac
stage=''
# However an update ends, the program comes back: the new version when the switch happened, the one
# that was running otherwise. The private folder the updater started this file from goes too.
finish() {
  status=$?
  trap - EXIT HUP INT TERM
  [ -n "$stage" ] && rm -rf -- "$stage" "$stage.desktop"
  if $check || $uninstall; then
    exit "$status"
  fi
  if $update; then
    case $(basename -- "$(dirname -- "$self")") in
      dorvex-update-*) rm -f -- "$self" && rmdir -- "$(dirname -- "$self")" 2>/dev/null ;;
    esac
  fi
  if $restart; then
    [ "$status" -eq 0 ] || say "the install did not finish; starting the installed version again"
    $update && wait_for_program
    # The same user that ran the update starts the program again, detached from this script and
    # without the install lock.
    if [ -x "$launcher" ]; then
      if command -v setsid >/dev/null 2>&1; then
        setsid "$launcher" "$@" </dev/null 9>&- &
      else
        "$launcher" "$@" </dev/null 9>&- &
      fi
    fi
  fi
  exit "$status"
}
trap 'finish "$@"' EXIT
trap 'exit 1' HUP INT TERM

# One install, update or removal at a time: a second one waits for the first, then says so.
take_install_lock() {
  command -v flock >/dev/null 2>&1 || die "flock (util-linux) is missing"
  exec 9>>"$lib_root/.install.lock" || die "cannot open the install lock in $lib_root"
  if ! flock -n 9; then
    say "another installation is running; waiting for it"
    flock -w 120 9 || die "another installation of $product is still running; try again when it has finished"
  fi
}

if $uninstall; then
  if [ -d "$lib_root" ]; then take_install_lock; fi
  rm -rf -- "$lib_root" || die "could not remove $lib_root"
  rm -f -- "$launcher" "$desktop_file" "$metainfo_file"
  for size in $icon_sizes; do
    rm -f -- "$share_dir/icons/hicolor/${size}x$size/apps/$identifier.png"
  done
  refresh_desktop
  say "removed; your data in ${XDG_DATA_HOME:-$HOME/.local/share}/$identifier stays"
  exit 0
fi

[ -r "$self" ] || die "cannot read myself ($self)"

if ! $passive && ! $update && ! $check && [ -t 0 ]; then
  printf 'Install %s %s into %s? [Y/n] ' "$product" "$version" "$lib_root"
  read -r answer || answer=n
  case $answer in '' | y | Y | yes) ;; *) exit 1 ;; esac
fi

# Everything the program needs from the system must be there before anything is installed.
missing=''
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
known=$("$ldconfig" -p 2>/dev/null)
for pair in $needs; do
  case $pair in
    *=*) ;;
    *) continue ;;
  esac
  library=${pair%%=*} package=${pair#*=}
  case $known in
    *"$library "*) ;;
    *) case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac ;;
  esac
done
if [ -n "$missing" ]; then
  die "these Debian packages are missing; install them first, then run this again:
    sudo apt-get install$missing"
fi

marker=$(awk '/^__DORVEX_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$self")
[ -n "$marker" ] || die "the installer has no payload"

mkdir -p -- "$lib_root" || die "cannot create $lib_root"
[ -w "$lib_root" ] || die "cannot write to $lib_root"
# A home mounted noexec takes the files but cannot run the program from them.
probe=$lib_root/.probe-$$
printf '#!/bin/sh\nexit 0\n' >"$probe" && chmod 755 "$probe" || { rm -f -- "$probe"; die "cannot write to $lib_root"; }
if ! "$probe" 2>/dev/null; then
  rm -f -- "$probe"
  die "programs cannot run from $lib_root (is it mounted noexec?)"
fi
rm -f -- "$probe"

# Room for the archive and the unpacked program: four times the archive, to be safe.
header_bytes=$(head -n "$((marker - 1))" "$self" | wc -c)
payload_kib=$((($(wc -c <"$self") - header_bytes) / 1024 + 1))
free_kib=$(df -Pk -- "$lib_root" 2>/dev/null | awk 'NR == 2 { print $4 }')
case $free_kib in
  '' | *[!0-9]*) ;;
  *) [ "$free_kib" -ge $((payload_kib * 4)) ] || die "not enough free space in $lib_root: $((payload_kib * 4)) KiB needed, $free_kib KiB free" ;;
esac

if $check; then
  sum=$(tail -n "+$marker" "$self" | sha256sum | cut -d' ' -f1)
  [ "$sum" = "$payload_sha256" ] || die "the installer is damaged (checksum mismatch); download it again"
  say "$product $version can be installed into $lib_root"
  exit 0
fi

take_install_lock
$update && wait_for_program
$passive && say "installing $version into $lib_root"

# What an interrupted install left is ours to remove, under the lock: staging folders and links
# that were never renamed into place. The versions in use are not touched.
for leftover in "$lib_root"/.staging-* "$lib_root"/.current-* "$lib_root"/.current.new "$lib_root"/.probe-*; do
  if [ -e "$leftover" ] || [ -L "$leftover" ]; then rm -rf -- "$leftover"; fi
done
stage=$lib_root/.staging-$version-$$
mkdir -- "$stage" || die "cannot create $stage"

# The payload is read from this file once, into the private stage; it is checked and unpacked from
# that copy, so that a file changed meanwhile cannot pass the check with one content and install another.
tail -n "+$marker" "$self" >"$stage/.payload" || die "cannot copy the program to $stage"
sum=$(sha256sum <"$stage/.payload" | cut -d' ' -f1)
[ "$sum" = "$payload_sha256" ] || die "the installer is damaged (checksum mismatch); download it again"
mkdir -- "$stage/program" || die "cannot create $stage/program"
tar -xzf "$stage/.payload" -C "$stage/program" --no-same-owner --no-same-permissions ||
  die "cannot unpack the program"
rm -f -- "$stage/.payload"
# Whatever modes the archive carries, nobody but the owner may change the program.
chmod -R u+rwX,go+rX,go-w -- "$stage/program" || die "cannot set the modes of the program"
[ -x "$stage/program/bin/Dorvex" ] || die "the installer holds no program"
printf '%s\n' "$kind" >"$stage/program/bin/install-kind" || die "cannot write $stage/program/bin/install-kind"
chmod 644 -- "$stage/program/bin/install-kind"

# The version goes into a folder of its own; reinstalling the version in use gets a fresh name, so
# that the running program's files stay whole until the switch.
previous=$(readlink -- "$lib_root/current" 2>/dev/null || true)
target=$version
n=1
while [ -e "$lib_root/$target" ] || [ -L "$lib_root/$target" ]; do
  if [ "$lib_root/$target" != "$previous" ] && [ "$target" != "$previous" ]; then
    rm -rf -- "${lib_root:?}/$target" || die "cannot replace $lib_root/$target"
  else
    n=$((n + 1))
    target=$version~$n
  fi
done
mv -- "$stage/program" "$lib_root/$target" || die "cannot place the program"
# The switch: one rename of a new link, of a name no other run uses, over the old one. -n replaces a
# link of that name instead of following it into a version folder.
next_link=$lib_root/.current-$$
ln -sfn -- "$target" "$next_link" && mv -T -- "$next_link" "$lib_root/current" ||
  die "cannot switch to the new version"
[ "$(readlink -- "$lib_root/current")" = "$target" ] || die "cannot switch to the new version"

# The version before the last one goes; the one that was running until now stays for a while.
for old in "$lib_root"/*; do
  name=${old##*/}
  [ -d "$old" ] && [ ! -L "$old" ] || continue
  [ "$name" = "$target" ] || [ "$name" = "${previous##*/}" ] || rm -rf -- "$old"
done

# Launcher, desktop entry, icons and metainfo: each written beside its place and renamed over it.
place() { # source destination mode
  mkdir -p -- "$(dirname -- "$2")" && rm -f -- "$2.tmp" &&
    cp -- "$1" "$2.tmp" && chmod "$3" "$2.tmp" && mv -f -- "$2.tmp" "$2"
}
current=$lib_root/current
mkdir -p -- "$bin_dir" && ln -sfn -- "$current/bin/Dorvex" "$launcher.tmp" &&
  mv -T -- "$launcher.tmp" "$launcher" || die "cannot write the launcher $launcher"
# The launcher's path as the desktop-entry format wants it in Exec: quoted when it holds a reserved
# character ("`$\ escaped inside the quotes), "%" doubled, and backslashes escaped once more for the
# value itself. Done by awk from the environment, so no character of the path is read as a program.
LAUNCHER_PATH=$launcher awk '
  BEGIN {
    path = ENVIRON["LAUNCHER_PATH"]
    quoted = path ~ /[ \t"'"'"'\\><~|&;$*?#()`]/
    value = quoted ? "\"" : ""
    for (i = 1; i <= length(path); i++) {
      c = substr(path, i, 1)
      if (quoted && (c == "\"" || c == "`" || c == "$" || c == "\\")) value = value "\\"
      value = value (c == "%" ? "%%" : c)
    }
    if (quoted) value = value "\""
    # GLib looks for the program under its name before it undoes the "%%": env carries such a path.
    if (index(path, "%")) value = "env " value
    escaped = ""
    for (i = 1; i <= length(value); i++) {
      c = substr(value, i, 1)
      escaped = escaped (c == "\\" ? "\\\\" : c)
    }
  }
  {
    at = index($0, "@LAUNCHER@")
    if (at) $0 = substr($0, 1, at - 1) escaped substr($0, at + length("@LAUNCHER@"))
    print
  }' "$current/share/applications/$identifier.desktop" >"$stage.desktop" &&
  place "$stage.desktop" "$desktop_file" 644 || die "cannot write $desktop_file"
rm -f -- "$stage.desktop"
place "$current/share/metainfo/$identifier.metainfo.xml" "$metainfo_file" 644 || die "cannot write $metainfo_file"
for size in $icon_sizes; do
  icon=$current/share/icons/hicolor/${size}x$size/apps/$identifier.png
  [ -f "$icon" ] && place "$icon" "$share_dir/icons/hicolor/${size}x$size/apps/$identifier.png" 644
done
refresh_desktop
say "$product $version is installed; start it with $launcher or from the application list"
exit 0
__DORVEX_PAYLOAD_BELOW__
