#!/usr/bin/env bash
# Times the Modrinth pack installer on a pack of 300 files (about 200 MiB) served by nginx on a
# loopback port, against aria2c fetching the same files followed by sha512sum checking them:
# three rounds, alternating, medians compared.
# Usage: bench/pack/run.sh [BUILD_DIR]. Last line: "ratio ours/(aria2c+sha512sum) = R" (below 1 is faster).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
for tool in nginx aria2c python3 sha512sum; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)" >&2; exit 1; }
done
cmake --build "$build" --target bench_pack >/dev/null
driver="$build/bench/pack/bench_pack"

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/files/mods" "$work/nginx"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
base="http://127.0.0.1:$port"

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
chmod -R a+rX "$work/files"

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/java-archive jar; }
  server {
    listen 127.0.0.1:$port;
    root $work/files;
  }
}
CONF
nginx -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -fsS -o /dev/null "$base/mods/mod000.jar" 2>/dev/null && break
  sleep 0.1
done

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.3f}')" "$1" "$2"; }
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
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
ours_median=$(median "${ours_times[@]}")
ref_median=$(median "${ref_times[@]}")
echo "median: ours $ours_median s, aria2c+sha512sum $ref_median s"
echo "ratio ours/(aria2c+sha512sum) = $(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$ours_median" "$ref_median")"
