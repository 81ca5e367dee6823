#!/usr/bin/env bash
# Purges the demo base through the real program on the X server of xvfb-run,
# as a user would: the search button, the marker file typed into the open
# dialog, letters, imported documents, images and the move option ticked, a
# backup folder typed, Execute, Yes, OK, No to the closing question, then Close
# and Yes. Then checks on disk that exactly the unreferenced files moved, with
# their bytes and relative paths, and that everything else stayed as it was.
# Usage: e2e_purge.sh <ostrivanel-purge> <ostrivanel-demobase> <work folder>
set -euo pipefail
source "$(dirname "$0")/display_ready.sh"
wait_for_display
program=$1
demobase=$2
work=$3
title="Purge des fichiers de la base de données Ostrivanel"
# Window names are UTF-8; xdotool reads them in a UTF-8 locale.
export LC_ALL=C.UTF-8

rm -rf "$work"
mkdir -p "$work/home/Ostrivanel"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
unset XDG_STATE_HOME
export OSTRIVANEL_ENGINE_CFG="$work/engine.cfg"
export QT_QPA_PLATFORM=xcb
# In a sanitizer build, the session bus library's own allocation left at exit
# is not the program's leak.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
base="$HOME/Ostrivanel/Cabinet"
reference="$work/reference"
backup="$work/Sauvegarde"
"$demobase" "$base"
# The tables hold write times: the reference is a copy of the very base.
cp -a "$base" "$reference"

# The files of the demo base that no record names; every other file must stay.
moved=(
  Docs/DOC2.PDF          # a row of the letters table does not protect a document
  Images/IMG3.JPG        # the images table names XIMG3.JPG, not IMG3.JPG
  Images/IMG4.JPG
  Imports/SCAN2.TIF
  Letters/2005/L10.doc
  Letters/L101.doc
  Letters/Lot/L1.doc     # Lot matches L*.* and is walked twice; moved once
  Letters/Lot/L2.doc
)

pid=""
fail() {
  echo "e2e purge: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null || true
  # The program's own words say why it ended or what it saw.
  if [ -s "$work/program.log" ]; then
    echo "--- the program's output:" >&2
    tail -n 60 "$work/program.log" >&2
  fi
  exit 1
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

# Waits, at most 15 s, for a visible window whose name matches; prints its id.
# A box of the program's own title (a plain box or the default error box) is a failure.
wait_window() {
  local id
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    if xdotool search --onlyvisible --name "^Purge des données des bases Ostrivanel\$" >/dev/null 2>&1; then
      fail "an error or plain box came up while waiting for \"$1\" (see failure.png)"
    fi
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no window \"$1\" within 15 s"
}

wait_gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window \"$1\" still there after 15 s"
}

# Without a window manager the keyboard goes to the window given the focus.
keys_to() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id"
  xdotool key "$@"
}

click_at() { xdotool mousemove --window "$main" "$1" "$2" click 1; }

pixel() {
  import -window "$main" "$work/probe.png"
  convert "$work/probe.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}

"$program" >"$work/program.log" 2>&1 &
pid=$!
main=$(wait_window "^$title\$")
sleep 0.5

# The search button, right of the base frame (57 x 41 at 495, 89 in the window).
click_at 523 109
open=$(wait_window '^Ouvrir$')
sleep 0.3
# The file name field holds the focus.
xdotool windowfocus --sync "$open"
xdotool type --delay 5 "$base/VORTANIX.VER"
keys_to "$open" Return
wait_gone '^Ouvrir$'

# The options page: the heading "Données à supprimer" on a dark grey band at the top.
for attempt in $(seq 50); do
  read -r r g b <<<"$(pixel 300 79)"
  [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -gt 100 ] && [ "$r" -lt 200 ] && break
  [ "$attempt" = 50 ] && fail "the options page did not come (pixel $r $g $b)"
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the base selection"
  sleep 0.2
done

# The check boxes' captions: letters, imported documents, images, then move.
for y in 140 172 204 332; do
  click_at 100 "$y"
  sleep 0.1
done
# The backup folder field, shown by the move option.
click_at 246 362
xdotool windowfocus --sync "$main"
xdotool key ctrl+a
xdotool type --delay 5 "$backup"
sleep 0.3
import -window "$main" "$work/options.png"
# The inside of each box is white but for its check mark.
for y in 140 172 204 332; do
  shade=$(convert "$work/options.png" -crop "10x10+27+$((y - 5))" -colorspace gray -format '%[fx:int(255*mean)]' info:)
  [ "$shade" -lt 240 ] || fail "the box at height $y does not look ticked (see options.png)"
done

keys_to "$main" alt+e
confirm=$(wait_window '^Confirmation$')
sleep 0.2
keys_to "$confirm" Return

outcome=$(wait_window '^Information$')
sleep 0.3
import -window root "$work/outcome.png"
keys_to "$outcome" Return

# The closing question; No leaves the options page up.
closing=$(wait_window '^Confirmation$')
keys_to "$closing" Escape
wait_gone '^Confirmation$'
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the program ended after No to the closing question"

# Close, and Yes this time: the program ends.
keys_to "$main" alt+f
closing=$(wait_window '^Confirmation$')
keys_to "$closing" Return
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Yes to the closing question"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"

# On disk: the backup folder holds exactly the unreferenced files, byte for
# byte, under their relative paths, and the run's journal at its root; the
# base holds everything else unchanged.
files_below() { (cd "$1" && find . -type f ! -path './*_purge_*.csv' | sed 's|^\./||' | LC_ALL=C sort); }
journal=$(cd "$backup" && ls -- *_purge_Cabinet.csv)
[ "$(echo "$journal" | wc -l)" = 1 ] || fail "no single journal at the backup folder's root"
cmp -s "$backup/$journal" "$HOME/.local/state/ostrivanel-purge/journal/$journal" ||
  fail "the journal's copy differs from the journal"
[ "$(grep -c ',déplacé,' "$backup/$journal")" = "${#moved[@]}" ] ||
  fail "the journal does not list the ${#moved[@]} moved files"
expected_moved=$(printf '%s\n' "${moved[@]}" | LC_ALL=C sort)
[ "$(files_below "$backup")" = "$expected_moved" ] ||
  fail "moved files differ:$(diff <(echo "$expected_moved") <(files_below "$backup") || true)"
for file in "${moved[@]}"; do
  cmp -s "$reference/$file" "$backup/$file" || fail "$file changed on its way to the backup folder"
  [ ! -e "$base/$file" ] || fail "$file is still in the base"
done
expected_kept=$(LC_ALL=C comm -23 <(files_below "$reference") <(echo "$expected_moved"))
[ "$(files_below "$base")" = "$expected_kept" ] ||
  fail "files of the base differ:$(diff <(echo "$expected_kept") <(files_below "$base") || true)"
while IFS= read -r file; do
  [ "$file" = VORTANIX.VER ] && continue
  cmp -s "$reference/$file" "$base/$file" || fail "$file changed in the base"
done <<<"$expected_kept"
# The one write to the marker file: the set-up of a Paradox base records that
# the engine settings were not asked for.
cmp -s <(cat "$reference/VORTANIX.VER"; printf '[Troubles]\r\nInitBDESettings=0\r\n') \
  "$base/VORTANIX.VER" || fail "the marker file changed otherwise than by InitBDESettings=0"
# No folder of the base goes, even an emptied one.
[ "$(cd "$base" && find . -type d | LC_ALL=C sort)" = "$(cd "$reference" && find . -type d | LC_ALL=C sort)" ] ||
  fail "the folders of the base changed"

echo "e2e purge: ${#moved[@]} files moved to $backup, $(echo "$expected_kept" | wc -l) kept;" \
  "screenshots in $work/options.png and $work/outcome.png"
