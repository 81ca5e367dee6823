#!/usr/bin/env bash
# Installs what is missing, builds the wizard as Debian builds its packages
# (Debian's compiler flags, no tests) and makes the Debian package
# build-package/ostrivanel-purge_<version>_<arch>.deb, then checks it with lintian.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-package
fail() { echo "package: $*" >&2; exit 1; }
cd "$root"

bash "$root/scripts/install-deps.sh" || fail "could not install the packages"

# Optimisation and hardening come from dpkg-buildflags, passed on every run so
# that a kept build folder follows them; the build type only adds NDEBUG.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

rm -f "$out"/*.deb
cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DBUILD_TESTING=OFF >/dev/null || fail "CMake configuration failed"
cmake --build "$out/build" -j "$(nproc)" || fail "build failed"
(cd "$out/build" && cpack -G DEB -B "$out") || fail "cpack failed"

deb=$(ls "$out"/ostrivanel-purge_*.deb)
# The desktop files as packaged, not as in the source tree, go through the validators.
unpacked=$out/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
bash "$root/dist/validate_metadata.sh" "$unpacked"/usr/share/applications/*.desktop \
  "$unpacked"/usr/share/metainfo/*.metainfo.xml || fail "desktop entry or AppStream metadata rejected"
lintian --fail-on error --info "$deb" || fail "lintian found errors in $deb"
echo "package: $deb"
