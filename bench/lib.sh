# Shared by the benchmark scripts: a work folder removed on exit, nginx serving "$work/files" on
# a free loopback port, and the timing helpers. The round times go in the arrays `ours` and
# `theirs` (seconds), which print_round and report read.
# Sourced; defines functions only.

# Exits unless every named program is on PATH.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)" >&2; exit 1; }
  done
}

# Makes the work folder, with "files" in it, removed (with nginx stopped) on exit: sets work.
start_work() {
  work="$(mktemp -d -t quenvar-bench-XXXXXX)"
  nginx_pid=""
  trap cleanup EXIT
  # nginx's workers read the files under it as another user.
  chmod 755 "$work"
  mkdir -p "$work/files"
}

cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Picks a free port on loopback for serve_files; the files' URLs need it before they are served:
# sets port and base.
pick_port() {
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
  base="http://127.0.0.1:$port"
}

# serve_files TYPES PROBE: serves "$work/files" on $port, TYPES being the body of the types block
# (e.g. "application/java-archive jar;"); returns once the path PROBE answers (or after ten seconds).
serve_files() {
  local types="$1" probe="$2"
  mkdir -p "$work/nginx"
  chmod -R a+rX "$work/files"
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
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
  nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "$base$probe" 2>/dev/null && break
    sleep 0.1
  done
}

# Seconds since the epoch with nanoseconds.
now() { date +%s.%N; }
# elapsed START END: the seconds between two `now` readings, to the millisecond.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# ratio A B [DIGITS]: A / B with DIGITS (3 unless given) decimals.
ratio() { awk -v a="$1" -v b="$2" -v d="${3:-3}" 'BEGIN { printf "%.*f", d, a / b }'; }
# The middle of three numbers.
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

# time_run ARRAY COMMAND...: runs COMMAND and appends its wall time in seconds to ARRAY.
time_run() {
  local -n _into="$1"
  shift
  local t0 t1
  t0=$(now)
  "$@"
  t1=$(now)
  _into+=("$(elapsed "$t0" "$t1")")
}

# print_round ROUND REFERENCE: the last times of ours and theirs.
print_round() { echo "round $1: ours ${ours[-1]} s, $2 ${theirs[-1]} s"; }

# report REFERENCE DIGITS [GOAL [NOTE [TAIL]]]: the medians of ours and theirs, with the goal in
# brackets after them; NOTE, a line between; last "ratio ours/REFERENCE = R" with DIGITS decimals
# and TAIL after it. A reference of several programs ("a+b") stands in brackets in the ratio.
report() {
  local reference="$1" digits="$2" goal="${3:-}" note="${4:-}" tail="${5:-}"
  local m_ours m_theirs
  m_ours=$(median3 "${ours[@]}")
  m_theirs=$(median3 "${theirs[@]}")
  echo "median: ours $m_ours s, $reference $m_theirs s${goal:+ (goal: $goal)}"
  [[ -z "$note" ]] || echo "$note"
  [[ "$reference" != *+* ]] || reference="($reference)"
  echo "ratio ours/$reference = $(ratio "$m_ours" "$m_theirs" "$digits")$tail"
}
