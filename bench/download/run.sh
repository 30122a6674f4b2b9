#!/usr/bin/env bash
# Times the installer's downloader against aria2c on 3,000 files (1 KiB to 2 MiB, about 300 MiB)
# served by nginx on a loopback port: three rounds, alternating, medians compared.
# Usage: bench/download/run.sh [BUILD_DIR]. Last line: "ratio ours/aria2c = R" (time; below 1 is faster).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
source "$root/bench/lib.sh"
require_tools nginx aria2c python3
cmake --build "$build" --target bench_download >/dev/null
driver="$build/bench/download/bench_download"
start_work
pick_port

# Files: 2,700 small ones (1 to 64 KiB) and 300 large ones (256 KiB to 2 MiB), log-uniform sizes.
python3 - "$work" "$base" <<'PY'
import hashlib, math, os, random, sys
work, base = sys.argv[1], sys.argv[2]
rng = random.Random(20261214)
def size(lo, hi):
    return int(math.exp(rng.uniform(math.log(lo), math.log(hi))))
sizes = [size(1024, 64 * 1024) for _ in range(2700)] + [size(256 * 1024, 2 * 1024 * 1024) for _ in range(300)]
rng.shuffle(sizes)
ours, aria = [], []
for i, n in enumerate(sizes):
    name = f"f{i:04d}.bin"
    data = rng.randbytes(n)
    with open(os.path.join(work, "files", name), "wb") as f:
        f.write(data)
    sha1 = hashlib.sha1(data).hexdigest()
    ours.append(f"{base}/{name}\t{work}/out/ours/{name}\t{sha1}\t{n}\n")
    aria.append(f"{base}/{name}\n  out={name}\n")
open(os.path.join(work, "ours.list"), "w").writelines(ours)
open(os.path.join(work, "aria.list"), "w").writelines(aria)
print(f"{len(sizes)} files, {sum(sizes) / 2**20:.0f} MiB", file=sys.stderr)
PY
serve_files "application/octet-stream bin;" "/f0000.bin"

ours=()
theirs=()
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir -p "$work/out/ours" "$work/out/aria"
  time_run ours "$driver" "$work/ours.list" >/dev/null
  time_run theirs aria2c -q -j 50 --auto-save-interval=0 --file-allocation=none -d "$work/out/aria" -i "$work/aria.list"
  print_round "$round" aria2c
done
report aria2c 2
