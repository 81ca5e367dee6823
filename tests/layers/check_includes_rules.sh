#!/usr/bin/env bash
# check_includes.sh on a copy of the sources, as it is and with one include
# added per case: it must pass on the house as it is and on allowed includes,
# and fail on each upward one.
set -uo pipefail
root=$1
checker=$(dirname "$0")/check_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# expected | file that gets the include | the included header (or a raw line)
cases='
pass|purge/disposal/MoveFile.cpp|purge/journal/JournalCsv.h
pass|purge/restore/RestoreScope.cpp|purge/disposal/MoveBatch.h
pass|purge/disposal/MoveFile.cpp|purge/PurgeOptions.h
pass|purge/PurgeWalks.cpp|purge/restore/IntentState.h
fail|purge/journal/JournalCsv.cpp|purge/disposal/MoveFile.h
fail|purge/journal/JournalCsv.h|purge/restore/IntentState.h
fail|purge/journal/JournalReader.cpp|purge/lookup/FileNameKey.h
fail|purge/lookup/FileNameKey.cpp|purge/journal/JournalEntry.h
fail|purge/lookup/TableLookup.h|purge/disposal/FileStatus.h
fail|purge/disposal/MoveFile.cpp|purge/restore/RestoreReason.h
fail|purge/disposal/MoveBatch.h|purge/PurgeRun.h
fail|purge/lookup/QueryLookup.cpp|purge/PurgeRun.h
fail|purge/PurgeOptions.h|purge/journal/JournalEntry.h
fail|purge/PurgeChecks.cpp|app/cli/CommandLine.h
fail|db/Table.cpp|purge/PurgeOptions.h
fail|common/FileResult.h|db/DatabaseError.h
fail|app/cli/RestoreCommand.cpp|app/Main.h
fail|purge/PurgeRun.cpp|#include <QWidget>
fail|purge/journal/JournalEntry.h|purge/journal/JournalWriter.h
'

copyHouse() {
  rm -rf "$work/house"
  mkdir -p "$work/house"
  cp -r "$root/common" "$root/db" "$root/purge" "$root/app" "$work/house/"
}

copyHouse
if ! bash "$checker" "$work/house" 2>"$work/log"; then
  echo "check_includes_rules: the house as it is fails:" >&2
  cat "$work/log" >&2
  status=1
fi

while IFS='|' read -r expected file header; do
  [[ -z $expected ]] && continue
  copyHouse
  if [[ ! -f $work/house/$file ]]; then
    echo "check_includes_rules: case file $file is missing" >&2
    status=1
    continue
  fi
  line="#include \"$header\""
  [[ $header == '#'* ]] && line=$header
  printf '%s\n' "$line" >>"$work/house/$file"
  if bash "$checker" "$work/house" 2>"$work/log"; then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "check_includes_rules: $file with $line: expected $expected, got $got" >&2
    cat "$work/log" >&2
    status=1
  fi
done <<<"$cases"

# A room the rules do not know is refused rather than let through.
copyHouse
mkdir -p "$work/house/purge/unknown"
printf '#pragma once\n' >"$work/house/purge/unknown/Thing.h"
if bash "$checker" "$work/house" 2>/dev/null; then
  echo "check_includes_rules: a room without rules passes" >&2
  status=1
fi
exit $status
