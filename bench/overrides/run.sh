#!/usr/bin/env bash
# Installs 3,000 small override files from a ".mrpack" (no files to download) against the same
# files from a plain ZIP pack: three rounds, alternating, medians compared.
# Usage: bench/overrides/run.sh [BUILD_DIR]. Last line: "ratio ours/zip = R" (the goal: at most 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
source "$root/bench/lib.sh"
require_tools python3
cmake --build "$build" --target bench_overrides >/dev/null
driver="$build/bench/overrides/bench_overrides"
start_work

# 3,000 text files of 200 B to 8 KiB in 30 folders, deflated; the same paths under "overrides/"
# in the pack file.
python3 - "$work" <<'PY'
import json, os, random, sys, zipfile
work = sys.argv[1]
rng = random.Random(20261215)
words = ["block", "item", "texture", "model", "=", "true", "false", "0", "1", "\n", " "]
files = []
for i in range(3000):
    size = rng.randint(200, 8192)
    text = "".join(rng.choice(words) for _ in range(size // 3))[:size]
    files.append((f"config/mod{i % 30:02d}/setting{i:04d}.cfg", text))
index = {"formatVersion": 1, "game": "minecraft", "versionId": "1.0", "name": "bench",
         "dependencies": {"minecraft": "1.20.1", "fabric-loader": "0.15.7"}, "files": []}
with zipfile.ZipFile(os.path.join(work, "bench.mrpack"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps(index))
    for name, text in files:
        z.writestr("overrides/" + name, text)
with zipfile.ZipFile(os.path.join(work, "bench.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in files:
        z.writestr(name, text)
PY

ours=()
theirs=()
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir -p "$work/out"
  time_run ours "$driver" mrpack "$work/bench.mrpack" "$work/out/mrpack"
  time_run theirs "$driver" zip "$work/bench.zip" "$work/out/zip"
  print_round "$round" zip
done
report zip 2 "ratio <= 2"
