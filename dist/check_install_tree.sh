#!/usr/bin/env bash
# Installs the build into an empty folder and checks that exactly the user's
# files land there, that the desktop entry names them, and that the installed
# program starts (it must still be running when stopped after a few seconds).
# Usage: check_install_tree.sh <build folder> <work folder>
set -euo pipefail
build=$1
work=$2
fail() { echo "install tree: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"

id=io.github.ostrivanel.Purge
expected="bin/ostrivanel-purge
share/applications/$id.desktop
share/doc/ostrivanel-purge/changelog.gz
share/doc/ostrivanel-purge/copyright
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/ostrivanel-purge.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$work/prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual"))"

prefix=$work/prefix
[ -x "$prefix/bin/ostrivanel-purge" ] || fail "the program is not executable"
grep -qx "Exec=ostrivanel-purge" "$prefix/share/applications/$id.desktop" || fail "Exec names another program"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "Icon names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata does not launch the desktop entry"
gzip -t "$prefix/share/man/man1/ostrivanel-purge.1.gz" || fail "the manual page is not gzip"

# Started from the install tree with a private home, the window comes up and waits.
status=0
(cd "$work" && env -u OSTRIVANEL_ENGINE_CFG HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
  timeout 5 "$prefix/bin/ostrivanel-purge" >"$work/run.log" 2>&1) || status=$?
[ $status -eq 124 ] || fail "the installed program ended with status $status: $(cat "$work/run.log")"
