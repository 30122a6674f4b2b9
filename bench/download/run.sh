#!/usr/bin/env bash
# Times the installer's downloader against aria2c on 3,000 files (1 KiB to 2 MiB, about 300 MiB)
# served by nginx on a loopback port: three rounds, alternating, medians compared.
# Usage: bench/download/run.sh [BUILD_DIR]. Last line: "ratio ours/aria2c = R" (time; below 1 is faster).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
for tool in nginx aria2c python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)" >&2; exit 1; }
done
cmake --build "$build" --target bench_download >/dev/null
driver="$build/bench/download/bench_download"

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/files" "$work/nginx"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
base="http://127.0.0.1:$port"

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
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$port;
    root $work/files;
  }
}
CONF
nginx -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -fsS -o /dev/null "$base/f0000.bin" 2>/dev/null && break
  sleep 0.1
done

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.3f}')" "$1" "$2"; }
ours_times=()
aria_times=()
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir -p "$work/out/ours" "$work/out/aria"
  t0=$(now); "$driver" "$work/ours.list" >/dev/null; t1=$(now)
  ours_times+=("$(elapsed "$t0" "$t1")")
  t0=$(now)
  aria2c -q -j 50 --auto-save-interval=0 --file-allocation=none -d "$work/out/aria" -i "$work/aria.list"
  t1=$(now)
  aria_times+=("$(elapsed "$t0" "$t1")")
  echo "round $round: ours ${ours_times[-1]} s, aria2c ${aria_times[-1]} s"
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
ours_median=$(median "${ours_times[@]}")
aria_median=$(median "${aria_times[@]}")
echo "median: ours $ours_median s, aria2c $aria_median s"
echo "ratio ours/aria2c = $(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$ours_median" "$aria_median")"
