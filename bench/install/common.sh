# Shared by the install benchmarks: a synthetic version served by nginx on a free loopback port.
# Sourced; sets work, base, ENDPOINTS and ARIA2_LIST, with bench/lib.sh's helpers; nginx stops
# and the work folder goes on exit.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$BENCH_DIR/../lib.sh"
BUILD=${1:-$BENCH_DIR/../../build}
INSTALL_VERSION=$BUILD/bench/install-version/install-version
VERSION_ID=bench-1.0
[[ -x $INSTALL_VERSION ]] || { echo "missing $INSTALL_VERSION (build target install-version)" >&2; exit 1; }
require_tools nginx python3 curl

start_work
pick_port
ARIA2_LIST=$work/aria2.txt
python3 "$BENCH_DIR/make_version.py" --out "$work/files" --base "$base" --id "$VERSION_ID" --aria2-list "$ARIA2_LIST"
serve_files "application/octet-stream jar bin; application/json json;" "/mc/game/version_manifest_v2.json"

ENDPOINTS=$work/endpoints.json
cat > "$ENDPOINTS" <<JSON
{
  "version_manifest": "$base/mc/game/version_manifest_v2.json",
  "asset_objects": "$base/objects"
}
JSON
