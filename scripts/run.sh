#!/usr/bin/env bash
# Installs what is missing, builds the wizard and starts it.
# A demo Paradox base is written to ~/Ostrivanel/Demo the first time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "run: $*" >&2; exit 1; }

bash "$root/scripts/install-deps.sh" || fail "could not install the packages"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
  || fail "CMake configuration failed"
cmake --build "$root/build" --target ostrivanel-purge ostrivanel-demobase || fail "build failed"

demo="$HOME/Ostrivanel/Demo"
if [ ! -e "$demo" ]; then
  "$root/build/ostrivanel-demobase" "$demo" || fail "could not write the demo base to $demo"
  echo "run: demo base written to $demo"
fi
exec "$root/build/ostrivanel-purge"
