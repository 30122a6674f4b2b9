# Shared by the install benchmarks: a synthetic version served by nginx on a free loopback port.
# Sourced; sets WORK, PORT, BASE, ENDPOINTS, ARIA2_LIST and stops nginx on exit.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=${1:-$BENCH_DIR/../../build}
INSTALL_VERSION=$BUILD/bench/install-version/install-version
VERSION_ID=bench-1.0
[[ -x $INSTALL_VERSION ]] || { echo "missing $INSTALL_VERSION (build target install-version)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/quenvar-bench-XXXXXX)
chmod 755 "$WORK"
stop_server() {
  [[ -f $WORK/nginx.pid ]] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null
  rm -rf "$WORK"
}
trap stop_server EXIT

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
BASE=http://127.0.0.1:$PORT
ARIA2_LIST=$WORK/aria2.txt
python3 "$BENCH_DIR/make_version.py" --out "$WORK/www" --base "$BASE" --id "$VERSION_ID" --aria2-list "$ARIA2_LIST"

mkdir -p "$WORK/logs"
cat > "$WORK/nginx.conf" <<CONF
worker_processes auto;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  types { application/octet-stream jar bin; application/json json; }
  client_body_temp_path $WORK/logs/body;
  proxy_temp_path $WORK/logs/proxy;
  fastcgi_temp_path $WORK/logs/fastcgi;
  uwsgi_temp_path $WORK/logs/uwsgi;
  scgi_temp_path $WORK/logs/scgi;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
  }
}
CONF
nginx -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/logs/error.log"
for _ in $(seq 50); do
  curl -fs -o /dev/null "$BASE/mc/game/version_manifest_v2.json" && break
  sleep 0.1
done

ENDPOINTS=$WORK/endpoints.json
cat > "$ENDPOINTS" <<JSON
{
  "version_manifest": "$BASE/mc/game/version_manifest_v2.json",
  "asset_objects": "$BASE/objects"
}
JSON

# Seconds since the epoch with nanoseconds.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Median of three numbers.
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
