#!/usr/bin/env bash
# The layers include only downwards, and the core includes no widget:
# common < db < purge < app/cli < app. Inside purge the rooms do too:
# lookup and journal (each on its own) < disposal < restore < the run (purge/
# itself); a room may include from purge/ itself only headers that reach no room.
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
# No header includes its way back to itself, and no room reaches a room above
# it, by way of another header either.
python3 - <<'PYTHON' || status=1
import os, re, sys
below = {
    "lookup": set(),
    "journal": set(),
    "disposal": {"journal", "lookup"},
    "restore": {"journal", "disposal", "lookup"},
}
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

def room(path):
    parts = path.split("/")
    return parts[1] if len(parts) == 3 and parts[0] == "purge" else None

reach = {}
def reached(node):
    if node not in reach:
        reach[node] = set()
        for target in graph.get(node, []):
            if target in graph:
                reach[node] |= {target} | reached(target)
    return reach[node]

failed = False
for node in sorted(graph):
    own = room(node)
    if own is None:
        continue
    if own not in below:
        print(f"check_includes: {node}: purge/{own} is not a known room", file=sys.stderr)
        failed = True
        continue
    for target in graph[node]:
        if target not in graph:
            continue
        if target.startswith("purge/") and target.count("/") == 1 and any(
                room(further) for further in reached(target)):
            print(f"check_includes: {node} includes {target}, which reaches a room", file=sys.stderr)
            failed = True
    for target in sorted(reached(node)):
        other = room(target)
        if other and other != own and other not in below[own]:
            print(f"check_includes: purge/{own} reaches purge/{other}: {node} -> {target}",
                  file=sys.stderr)
            failed = True
sys.exit(1 if failed else 0)
PYTHON
exit $status
