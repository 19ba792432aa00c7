#!/bin/sh
# Dorvex installer: a POSIX shell script with the program appended as a gzip-compressed tar archive
# after the marker line at its end. scripts/release fills in the values between @ signs.
#
#   sh Dorvex-<version>-linux-x86_64.run [--passive] [--update] [--restart] [--system] [--args ARG...]
#   sh Dorvex-<version>-linux-x86_64.run --uninstall [--system]
#
# Per user (no root needed) the program goes to ~/.local/lib/dorvex/<version>, the launcher to
# ~/.local/bin/dorvex, the desktop entry, icons and AppStream metainfo under ~/.local/share. With
# --system (as root) the same goes to /opt/dorvex, /usr/local/bin and /usr/local/share. The new version
# is unpacked beside the old one and a single rename of the "current" link switches them, so an
# interrupted install leaves the old version working. The user's data folder is never touched.
set -u

version='@VERSION@'
identifier='@IDENTIFIER@'
product='@PRODUCT@'
payload_sha256='@PAYLOAD_SHA256@'
# "shared-library Debian-package" pairs the program needs, one pair a line.
needs='@NEEDS@'

passive=false update=false restart=false system=false uninstall=false
while [ $# -gt 0 ]; do
  case $1 in
    --passive) passive=true ;;
    --update) update=true ;;
    --restart) restart=true ;;
    --system) system=true ;;
    --uninstall) uninstall=true ;;
    --args) shift; break ;;
    -h | --help)
      sed -n '5,6p' "$0" | sed 's/^# *//'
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
  lib_root=/opt/dorvex
  bin_dir=/usr/local/bin
  share_dir=/usr/local/share
else
  [ -n "${HOME:-}" ] || die "HOME is not set"
  lib_root=$HOME/.local/lib/dorvex
  bin_dir=$HOME/.local/bin
  share_dir=${XDG_DATA_HOME:-$HOME/.local/share}
  case $share_dir in /*) ;; *) share_dir=$HOME/.local/share ;; esac
fi
launcher=$bin_dir/dorvex
desktop_file=$share_dir/applications/$identifier.desktop
metainfo_file=$share_dir/metainfo/$identifier.metainfo.xml
icon_sizes='32 48 64 128 256 512'

refresh_desktop() {
  command -v update-desktop-database >/dev/null 2>&1 &&
    update-desktop-database -q "$share_dir/applications" 2>/dev/null
  command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$share_dir/icons/hicolor/index.theme" ] &&
    gtk-update-icon-cache -q -t "$share_dir/icons/hicolor" 2>/dev/null
  return 0
}

if $uninstall; then
  rm -rf -- "$lib_root" || die "could not remove $lib_root"
  rm -f -- "$launcher" "$desktop_file" "$metainfo_file"
  for size in $icon_sizes; do
    rm -f -- "$share_dir/icons/hicolor/${size}x$size/apps/$identifier.png"
  done
  refresh_desktop
  say "removed; your data in ${XDG_DATA_HOME:-$HOME/.local/share}/$identifier stays"
  exit 0
fi

self=$0
case $self in /*) ;; *) self=$(pwd)/$self ;; esac
[ -r "$self" ] || die "cannot read myself ($self)"

if ! $passive && ! $update && [ -t 0 ]; then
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

# In update mode the running program is still ending. It holds its single-instance lock until then;
# waiting on the lock (bounded, the program may be stuck) avoids replacing files under it.
if $update; then
  runtime=${XDG_RUNTIME_DIR:-}
  case $runtime in /*) ;; *) runtime=${TMPDIR:-/tmp}/dorvex-$(id -u) ;; esac
  lock=$runtime/$identifier.lock
  if [ -e "$lock" ] && command -v flock >/dev/null 2>&1; then
    $passive && say "waiting for $product to end"
    flock -w 30 "$lock" true 2>/dev/null || say "$product did not end within 30 s; going on"
  fi
fi

mkdir -p -- "$lib_root" || die "cannot create $lib_root"
$passive && say "installing $version into $lib_root"

# A folder left by an interrupted install is ours to remove; the versions in use are not touched.
for leftover in "$lib_root"/.staging-*; do
  [ -e "$leftover" ] && rm -rf -- "$leftover"
done
stage=$lib_root/.staging-$version-$$
trap 'rm -rf -- "$stage"' EXIT
trap 'exit 1' HUP INT TERM
mkdir -- "$stage" || die "cannot create $stage"

marker=$(awk '/^__DORVEX_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$self")
[ -n "$marker" ] || die "the installer has no payload"
sum=$(tail -n "+$marker" "$self" | sha256sum | cut -d' ' -f1)
[ "$sum" = "$payload_sha256" ] || die "the installer is damaged (checksum mismatch); download it again"
tail -n "+$marker" "$self" | tar -xzf - -C "$stage" || die "cannot unpack the program"
[ -x "$stage/bin/Dorvex" ] || die "the installer holds no program"

# The version goes into a folder of its own; reinstalling the version in use gets a fresh name, so
# that the running program's files stay whole until the switch.
previous=$(readlink -- "$lib_root/current" 2>/dev/null || true)
target=$version
n=1
while [ -e "$lib_root/$target" ]; do
  if [ "$lib_root/$target" != "$previous" ] && [ "$target" != "$previous" ]; then
    rm -rf -- "${lib_root:?}/$target" || die "cannot replace $lib_root/$target"
  else
    n=$((n + 1))
    target=$version~$n
  fi
done
mv -- "$stage" "$lib_root/$target" || die "cannot place the program"
# The switch: one rename of a symbolic link over the old one.
ln -s -- "$target" "$lib_root/.current.new" && mv -T -- "$lib_root/.current.new" "$lib_root/current" ||
  die "cannot switch to the new version"

# The version before the last one goes; the one that was running until now stays for a while.
for old in "$lib_root"/*; do
  name=${old##*/}
  [ -d "$old" ] && [ ! -L "$old" ] || continue
  [ "$name" = "$target" ] || [ "$name" = "${previous##*/}" ] || rm -rf -- "$old"
done

# Launcher, desktop entry, icons and metainfo: each written beside its place and renamed over it.
place() { # source destination mode
  mkdir -p -- "$(dirname -- "$2")" &&
    cp -- "$1" "$2.tmp" && chmod "$3" "$2.tmp" && mv -f -- "$2.tmp" "$2"
}
current=$lib_root/current
mkdir -p -- "$bin_dir" && ln -sfn -- "$current/bin/Dorvex" "$launcher.tmp" &&
  mv -T -- "$launcher.tmp" "$launcher" || die "cannot write the launcher $launcher"
sed "s|@LAUNCHER@|$launcher|g" "$current/share/applications/$identifier.desktop" >"$stage.desktop" &&
  place "$stage.desktop" "$desktop_file" 644 || die "cannot write $desktop_file"
rm -f -- "$stage.desktop"
place "$current/share/metainfo/$identifier.metainfo.xml" "$metainfo_file" 644 || die "cannot write $metainfo_file"
for size in $icon_sizes; do
  icon=$current/share/icons/hicolor/${size}x$size/apps/$identifier.png
  [ -f "$icon" ] && place "$icon" "$share_dir/icons/hicolor/${size}x$size/apps/$identifier.png" 644
done
refresh_desktop
say "$product $version is installed; start it with $launcher or from the application list"

if $update; then
  # The updater started this file from a private folder of its own; nothing else uses it.
  case $(basename -- "$(dirname -- "$self")") in
    dorvex-update-*) rm -f -- "$self" && rmdir -- "$(dirname -- "$self")" 2>/dev/null ;;
  esac
fi
if $restart; then
  # The same user that ran the update starts the program again, detached from this script.
  if command -v setsid >/dev/null 2>&1; then
    setsid "$launcher" "$@" </dev/null &
  else
    "$launcher" "$@" </dev/null &
  fi
fi
exit 0
__DORVEX_PAYLOAD_BELOW__
