#!/usr/bin/env bash
# Installs what is missing, builds the wizard as Debian builds its packages
# (Debian's compiler flags, no tests) and makes the Debian package
# build-package/ostrivanel-purge_<version>_<arch>.deb, then checks it with lintian.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-package
fail() { echo "package: $*" >&2; exit 1; }

bash "$root/scripts/install-deps.sh" || fail "could not install the packages"

# Optimisation and hardening come from dpkg-buildflags; the build type only adds NDEBUG.
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

rm -f "$out"/*.deb
cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DBUILD_TESTING=OFF >/dev/null || fail "CMake configuration failed"
cmake --build "$out/build" -j "$(nproc)" || fail "build failed"
(cd "$out/build" && cpack -G DEB -B "$out") || fail "cpack failed"

deb=$(ls "$out"/ostrivanel-purge_*.deb)
lintian --fail-on error --info "$deb" || fail "lintian found errors in $deb"
echo "package: $deb"
