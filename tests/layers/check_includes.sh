#!/usr/bin/env bash
# The layers include only downwards, and the core includes no widget:
# common < db < purge < app/cli < app.
set -euo pipefail
root=$1
cd "$root"
status=0
fail() { echo "check_includes: $*" >&2; status=1; }

widgets='#include <(Q(Widget|Dialog|Label|Application|MainWindow|PushButton|AbstractButton|MessageBox|Style|Layout|LineEdit|CheckBox|ProgressBar|Frame|ToolButton|ScrollArea|FileDialog)|QtWidgets)'
for layer in common db purge app/cli; do
  while IFS= read -r hit; do fail "widget in the core: $hit"; done < <(
    grep -rnE "$widgets|#include \"ui_" "$layer" --include='*.cpp' --include='*.h' || true)
done

# Each layer and the ones it must not include.
declare -A forbidden=(
  [common]='db/|purge/|app/'
  [db]='purge/|app/'
  [purge]='app/'
  [app/cli]='app/[A-Z]'
)
for layer in "${!forbidden[@]}"; do
  while IFS= read -r hit; do fail "upward include in $layer: $hit"; done < <(
    grep -rnE "#include \"(${forbidden[$layer]})" "$layer" --include='*.cpp' --include='*.h' || true)
done
# No header includes its way back to itself.
python3 - <<'PYTHON' || status=1
import os, re, sys
graph = {}
for folder in ("common", "db", "purge", "app"):
    for directory, _, files in os.walk(folder):
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as source:
                    graph[path] = re.findall(r'^#include "([^"]+)"', source.read(), re.M)
state = {}
def visit(node, trail):
    state[node] = "open"
    for target in graph.get(node, []):
        if target not in graph:
            continue
        if state.get(target) == "open":
            print("check_includes: include cycle: " + " -> ".join(trail + [target]), file=sys.stderr)
            sys.exit(1)
        if target not in state:
            visit(target, trail + [target])
    state[node] = "done"
for node in sorted(graph):
    if node not in state:
        visit(node, [node])
PYTHON
exit $status
