#!/usr/bin/env bash
# Shows the wizard's windows in the light and a dark palette on the X server of
# xvfb-run and takes a screenshot of each state; checks that the title band
# takes the palette's text-field colour and that its captions stand out from it.
# Usage: window_palettes.sh <app_window_shots executable> <work folder>
set -euo pipefail
source "$(dirname "$0")/display_ready.sh"
wait_for_display
shots=$1
work=$2
title="Purge des fichiers de la base de données Ostrivanel"
fail() { echo "window palettes: $*" >&2; exit 1; }

mkdir -p "$work/home"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
# Window names are UTF-8.
export LC_ALL=C.UTF-8

pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

# The channels of a pixel of a screenshot, as "r g b".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# The range of grey levels of an area of a screenshot: "min max", 0 to 255.
grey_range() {
  convert "$1" -crop "$2" -colorspace gray -format '%[fx:int(255*minima)] %[fx:int(255*maxima)]' info:
}

for palette in light dark; do
  for state in base path options progress stop login-error; do
    shot="$work/$palette-$state.png"
    rm -f "$shot"
    coproc SHOTS { exec "$shots" "$palette" "$state" 2>"$work/$palette-$state.log"; }
    pid=$SHOTS_PID
    read -r -t 30 ready <&"${SHOTS[0]}" || fail "$palette $state: the windows did not come"
    [ "$ready" = "prêt" ] || fail "$palette $state: said \"$ready\""
    id=$(xwininfo -root -tree | grep -F "\"$title\"" | grep -F '601x487' | awk '{print $1}' | head -n 1 || true)
    [ -n "$id" ] || fail "$palette $state: no main window"
    info=$(xwininfo -id "$id")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    import -window root "$shot"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""

    # The band below its captions: white in the light palette, dark in the dark one.
    read -r r g b <<<"$(pixel "$shot" $((x + 300)) $((y + 52)))"
    if [ "$palette" = light ]; then
      [ "$r$g$b" = 255255255 ] || fail "$palette $state: title band is $r $g $b, not white"
    else
      [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ] ||
        fail "$palette $state: title band is $r $g $b, not dark"
    fi
    # The captions of the band stand out from it, while the window is enabled:
    # its darkest and lightest grey levels lie far apart.
    [ "$state" = progress ] || [ "$state" = stop ] && continue
    read -r low high <<<"$(grey_range "$shot" "560x40+$((x + 4))+$((y + 6))")"
    [ $((high - low)) -gt 150 ] || fail "$palette $state: title captions hardly show ($low..$high)"
  done
done
echo "window palettes: screenshots in $work"
