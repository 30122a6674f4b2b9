#!/usr/bin/env bash
# A synthetic version (60 libraries, a 25 MiB client JAR, 4,000 asset objects) is installed once;
# then a second install finds everything present and checks every SHA-1, against `sha1sum` over
# the same files run by `xargs -P $(nproc)`, alternating, three rounds.
# Usage: bench/verify/run.sh [BUILD_DIR]. The last line is the ratio of the medians.
set -euo pipefail
source "$(dirname "$0")/../install/common.sh"

"$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$work/root" --endpoints "$ENDPOINTS" >/dev/null
(cd "$work/root" && find libraries assets/objects "$VERSION_ID.jar" -type f -print0) >"$work/file.list"
# Read everything once so both sides start from a warm page cache.
(cd "$work/root" && xargs -0 -P "$(nproc)" -n 200 cat <"$work/file.list" >/dev/null)

# The reference: sha1sum over every file, as many at once as there are processors.
sha1sum_all() { (cd "$work/root" && xargs -0 -P "$(nproc)" -n 200 sha1sum <"$work/file.list" >/dev/null); }

ours=() theirs=()
for round in 1 2 3; do
  time_run ours "$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$work/root" --endpoints "$ENDPOINTS" >"$work/ours.log"
  grep -q '^downloaded 0 ' "$work/ours.log" || { echo "second install downloaded files:" >&2; cat "$work/ours.log" >&2; exit 1; }
  time_run theirs sha1sum_all
  print_round "$round" sha1sum
done

report sha1sum 3 "ratio <= 0.5"
