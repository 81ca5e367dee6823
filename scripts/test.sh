#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every
# test three times: in a
# plain GCC build, in a GCC build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and in a Clang release build. Warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "test: $*" >&2; exit 1; }

bash "$root/scripts/install-deps.sh" || fail "could not install the packages"

# Every C++ file is formatted as .clang-format says.
(cd "$root" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror) ||
  fail "files above are not formatted: run clang-format -i on them"

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DOSTRIVANEL_WERROR=ON "$@" >/dev/null ||
    fail "CMake configuration of $dir failed"
  cmake --build "$dir" -j "$(nproc)" || fail "build of $dir failed"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600) || fail "tests failed in $dir"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DOSTRIVANEL_SANITIZE=ON
run_suite "$root/build-clang" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
