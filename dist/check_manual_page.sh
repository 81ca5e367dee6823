#!/usr/bin/env bash
# Formats the manual page as lintian does and fails on any warning of groff or man.
# Usage: check_manual_page.sh <page>
set -uo pipefail
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
status=$?
[ -z "$warnings" ] && [ $status -eq 0 ] && exit 0
echo "manual page check: status $status" >&2
echo "$warnings" >&2
exit 1
