#!/usr/bin/env bash
# Every grouping of a target's sources must build, so names a source keeps to
# itself must not clash with another source of its target. This puts each
# target in one unit and checks them all (no code generated):
#   scripts/check_unity.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
dir=build/unity-check
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_UNITY_BUILD=ON -DQV_UNITY_BATCH=0 >/dev/null
# The generated sources (moc, resources) and the precompiled headers first.
ninja -C "$dir" -t targets all | sed -n -E 's/^([A-Za-z0-9_]+_autogen):.*/\1/p' | sort -u |
  xargs ninja -C "$dir" -j "$jobs" >/dev/null
ninja -C "$dir" -t targets all | sed -n -E 's/^([^:]+cmake_pch\.hxx\.gch):.*/\1/p' | sort -u |
  xargs ninja -C "$dir" -j "$jobs" >/dev/null
python3 - "$dir" "$jobs" <<'PY'
import json, subprocess, sys, concurrent.futures
build, jobs = sys.argv[1], int(sys.argv[2])
units = [c for c in json.load(open(f"{build}/compile_commands.json")) if "/Unity/unity_" in c["file"]]
def check(c):
    r = subprocess.run(c["command"] + " -fsyntax-only", shell=True, cwd=c["directory"], capture_output=True, text=True)
    return c["file"], r.returncode, r.stderr
failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for unit, rc, err in pool.map(check, units):
        if rc:
            failed += 1
            print(f"== {unit}\n{err}")
print(f"{len(units) - failed} of {len(units)} whole-target units build")
sys.exit(1 if failed else 0)
PY
