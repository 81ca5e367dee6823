#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata as software centres
# read them; any hint of either tool fails, not only errors.
# Usage: validate_metadata.sh <desktop entry> <metainfo file>
set -uo pipefail
status=0
out=$(desktop-file-validate "$1" 2>&1) || status=1
[ -z "$out" ] || { echo "$out"; status=1; }
appstreamcli validate --no-net --no-color "$2" || status=1
exit $status
