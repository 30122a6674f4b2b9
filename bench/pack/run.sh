#!/usr/bin/env bash
# Times the Modrinth pack installer on a pack of 300 files (about 200 MiB) served by nginx on a
# loopback port, against aria2c fetching the same files followed by sha512sum checking them:
# three rounds, alternating, medians compared.
# Usage: bench/pack/run.sh [BUILD_DIR]. Last line: "ratio ours/(aria2c+sha512sum) = R" (below 1 is faster).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
source "$root/bench/lib.sh"
require_tools nginx aria2c python3 sha512sum
cmake --build "$build" --target bench_pack >/dev/null
driver="$build/bench/pack/bench_pack"
start_work
pick_port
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

# The reference: aria2c fetches, then sha512sum checks what it fetched.
fetch_and_check() {
  aria2c -q -j 6 --auto-save-interval=0 --file-allocation=none -d "$work/out/aria" -i "$work/aria.list"
  (cd "$work/out/aria" && sha512sum --quiet -c "$work/sha512.list")
}

ours=()
theirs=()
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir -p "$work/out/ours" "$work/out/aria"
  time_run ours "$driver" "$work/bench.mrpack" "$work/out/ours" >/dev/null
  time_run theirs fetch_and_check
  print_round "$round" aria2c+sha512sum
done
report aria2c+sha512sum 2
