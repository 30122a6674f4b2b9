# Shared by the benchmarks that fetch from nginx on loopback (download, pack): a work folder
# removed on exit, a free port, nginx serving "$work/files", and the timing helpers.
# Sourced; defines functions only.

# Exits unless every named program is on PATH.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)" >&2; exit 1; }
  done
}

# Makes the work folder (removed, with nginx stopped, on exit) and picks the port: sets work,
# port and base.
start_work() {
  work="$(mktemp -d)"
  nginx_pid=""
  trap cleanup EXIT
  # nginx's workers read the files under it as another user.
  chmod 755 "$work"
  mkdir -p "$work/files" "$work/nginx"
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
  base="http://127.0.0.1:$port"
}

cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# serve_files TYPES PROBE: serves "$work/files" on $port, TYPES being the body of the types block
# (e.g. "application/java-archive jar;"); returns once the path PROBE answers (or after ten seconds).
serve_files() {
  local types="$1" probe="$2"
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
  types { $types }
  server {
    listen 127.0.0.1:$port;
    root $work/files;
  }
}
CONF
  nginx -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "$base$probe" 2>/dev/null && break
    sleep 0.1
  done
}

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.3f}')" "$1" "$2"; }
# The middle of three times.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
