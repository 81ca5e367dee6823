#!/usr/bin/env bash
# Starts the wizard on the X server of xvfb-run, then checks its main window as
# the window system sees it: title, client size, fixed size, centred position,
# and a few pixels of a screenshot.
# Usage: window_check.sh <ostrivanel-purge executable> <work folder>
set -euo pipefail
source "$(dirname "$0")/display_ready.sh"
wait_for_display
program=$1
work=$2
title="Purge des fichiers de la base de données Ostrivanel"
fail() { echo "window check: $*" >&2; exit 1; }

mkdir -p "$work/home"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export QT_QPA_PLATFORM=xcb
rm -f "$work/window.png"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

id=""
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
  id=$(xwininfo -root -tree | grep -F "\"$title\"" | grep -F '601x487' | awk '{print $1}' | head -n 1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || fail "no window titled \"$title\" of 601x487 appeared"
sleep 0.5

info=$(xwininfo -id "$id")
width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
[ "$width" = 601 ] && [ "$height" = 487 ] || fail "client area is ${width}x${height}, not 601x487"

root=$(xwininfo -root)
screen_width=$(awk '/^  Width:/ {print $2}' <<<"$root")
screen_height=$(awk '/^  Height:/ {print $2}' <<<"$root")
[ "$x" = $(((screen_width - 601) / 2)) ] && [ "$y" = $(((screen_height - 487) / 2)) ] ||
  fail "window at $x,$y is not centred on the ${screen_width}x${screen_height} screen"

name=$(xprop -id "$id" _NET_WM_NAME)
[ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] || fail "title is: $name"

hints=$(xprop -id "$id" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 601 by 487" <<<"$hints" || fail "no minimum size: $hints"
grep -q "program specified maximum size: 601 by 487" <<<"$hints" || fail "no maximum size: $hints"

import -window root "$work/window.png"
pixel() { convert "$work/window.png" -format "%[fx:int(255*p{$(($1 + x)),$(($2 + y))}.r)] %[fx:int(255*p{$(($1 + x)),$(($2 + y))}.g)] %[fx:int(255*p{$(($1 + x)),$(($2 + y))}.b)]" info:; }

# The title panel is white below its two lines of introduction.
read -r r g b <<<"$(pixel 300 46)"
[ "$r" = 255 ] && [ "$g" = 255 ] && [ "$b" = 255 ] || fail "title panel is $r $g $b, not white"
# The folder picture of the base frame is dark red.
read -r r g b <<<"$(pixel 67 117)"
[ "$r" -gt 120 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ] || fail "folder picture is $r $g $b, not dark red"
# The page and the button bar have the button-face colour, unlike the title panel.
read -r r g b <<<"$(pixel 300 300)"
[ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -lt 255 ] && [ "$r" -gt 200 ] ||
  fail "page is $r $g $b, not the button face"

echo "window check: $title, 601x487 at $x,$y; screenshot in $work/window.png"
