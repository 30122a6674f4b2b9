#!/usr/bin/env bash
# A synthetic version (60 libraries, a 25 MiB client JAR, 4,000 asset objects) is installed once;
# then a second install finds everything present and checks every SHA-1, against `sha1sum` over
# the same files run by `xargs -P $(nproc)`, alternating, three rounds.
# Usage: bench/verify/run.sh [BUILD_DIR]. The last line is the ratio of the medians.
set -euo pipefail
source "$(dirname "$0")/../install/common.sh"

"$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$WORK/root" --endpoints "$ENDPOINTS" >/dev/null
(cd "$WORK/root" && find libraries assets/objects "$VERSION_ID.jar" -type f -print0) >"$WORK/files"
# Read everything once so both sides start from a warm page cache.
(cd "$WORK/root" && xargs -0 -P "$(nproc)" -n 200 cat <"$WORK/files" >/dev/null)

ours=() theirs=()
for round in 1 2 3; do
  t0=$(now)
  "$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$WORK/root" --endpoints "$ENDPOINTS" >"$WORK/ours.log"
  t1=$(now)
  ours+=("$(elapsed "$t0" "$t1")")
  grep -q '^downloaded 0 ' "$WORK/ours.log" || { echo "second install downloaded files:" >&2; cat "$WORK/ours.log" >&2; exit 1; }

  t0=$(now)
  (cd "$WORK/root" && xargs -0 -P "$(nproc)" -n 200 sha1sum <"$WORK/files" >/dev/null)
  t1=$(now)
  theirs+=("$(elapsed "$t0" "$t1")")
  echo "round $round: ours ${ours[-1]} s, sha1sum ${theirs[-1]} s"
done

m_ours=$(median3 "${ours[@]}")
m_theirs=$(median3 "${theirs[@]}")
echo "median: ours $m_ours s, sha1sum $m_theirs s (goal: ratio <= 0.5)"
echo "ratio ours/sha1sum = $(ratio "$m_ours" "$m_theirs")"
