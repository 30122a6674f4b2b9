#!/usr/bin/env bash
# Times the Modrinth pack installer on a pack of 300 files (about 200 MiB) served by nginx on a
# loopback port, against aria2c fetching the same files followed by sha512sum checking them:
# three rounds, alternating, medians compared.
# Usage: bench/pack/run.sh [BUILD_DIR]. Last line: "ratio ours/(aria2c+sha512sum) = R" (below 1 is faster).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
source "$root/bench/nginx_bench.sh"
require_tools nginx aria2c python3 sha512sum
cmake --build "$build" --target bench_pack >/dev/null
driver="$build/bench/pack/bench_pack"
start_work
mkdir -p "$work/files/mods"

# 300 files, 330 KiB to 1.2 MiB (log-uniform), about 200 MiB; the pack lists them with SHA-512.
python3 - "$work" "$base" <<'PY'
import hashlib, io, json, math, os, random, sys, zipfile
work, base = sys.argv[1], sys.argv[2]
rng = random.Random(20261214)
files, aria, sums, total = [], [], [], 0
for i in range(300):
    n = int(math.exp(rng.uniform(math.log(330 * 1024), math.log(1200 * 1024))))
    data = rng.randbytes(n)
    total += n
    name = f"mod{i:03d}.jar"
    with open(os.path.join(work, "files", "mods", name), "wb") as f:
        f.write(data)
    digest = hashlib.sha512(data).hexdigest()
    files.append({"path": f"mods/{name}", "hashes": {"sha512": digest}, "downloads": [f"{base}/mods/{name}"],
                  "fileSize": n, "env": {"client": "required", "server": "required"}})
    aria.append(f"{base}/mods/{name}\n  out=mods/{name}\n")
    sums.append(f"{digest}  mods/{name}\n")
index = {"formatVersion": 1, "game": "minecraft", "versionId": "1.0", "name": "bench",
         "dependencies": {"minecraft": "1.20.1", "fabric-loader": "0.15.7"}, "files": files}
with zipfile.ZipFile(os.path.join(work, "bench.mrpack"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps(index))
    z.writestr("overrides/config/bench.txt", "bench")
open(os.path.join(work, "aria.list"), "w").writelines(aria)
open(os.path.join(work, "sha512.list"), "w").writelines(sums)
print(f"{len(files)} files, {total / 2**20:.0f} MiB", file=sys.stderr)
PY
serve_files "application/java-archive jar;" "/mods/mod000.jar"

ours_times=()
ref_times=()
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir -p "$work/out/ours" "$work/out/aria"
  t0=$(now); "$driver" "$work/bench.mrpack" "$work/out/ours" >/dev/null; t1=$(now)
  ours_times+=("$(elapsed "$t0" "$t1")")
  t0=$(now)
  aria2c -q -j 6 --auto-save-interval=0 --file-allocation=none -d "$work/out/aria" -i "$work/aria.list"
  (cd "$work/out/aria" && sha512sum --quiet -c "$work/sha512.list")
  t1=$(now)
  ref_times+=("$(elapsed "$t0" "$t1")")
  echo "round $round: ours ${ours_times[-1]} s, aria2c+sha512sum ${ref_times[-1]} s"
done
ours_median=$(median "${ours_times[@]}")
ref_median=$(median "${ref_times[@]}")
echo "median: ours $ours_median s, aria2c+sha512sum $ref_median s"
echo "ratio ours/(aria2c+sha512sum) = $(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$ours_median" "$ref_median")"
