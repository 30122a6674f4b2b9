#!/usr/bin/env bash
# Installs a synthetic version (60 libraries, a 25 MiB client JAR, 4,000 asset objects, about
# 300 MiB) from nginx on loopback into an empty game root with our installer, every SHA-1 checked,
# and fetches the same files with aria2c (which checks none), alternating, three rounds.
# Usage: bench/install/run.sh [BUILD_DIR]. The last line is the ratio of the medians, with the
# median of our peak resident memory (the kernel's figure, from getrusage in the driver).
set -euo pipefail
source "$(dirname "$0")/common.sh"

ours=() theirs=() rss=()
for round in 1 2 3; do
  rm -rf "$WORK/root"
  t0=$(now)
  "$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$WORK/root" --endpoints "$ENDPOINTS" >"$WORK/ours.log"
  t1=$(now)
  ours+=("$(elapsed "$t0" "$t1")")
  tail -n 3 "$WORK/ours.log" | sed "s/^/round $round ours: /"
  rss+=("$(awk '/^peak rss /{print $3}' "$WORK/ours.log")")

  rm -rf "$WORK/aria"
  t0=$(now)
  aria2c -j 50 --auto-save-interval=0 --file-allocation=none -q -i "$ARIA2_LIST" -d "$WORK/aria"
  t1=$(now)
  theirs+=("$(elapsed "$t0" "$t1")")
  echo "round $round: ours ${ours[-1]} s, aria2c ${theirs[-1]} s"
done

m_ours=$(median3 "${ours[@]}")
m_theirs=$(median3 "${theirs[@]}")
m_rss=$(awk -v k="$(median3 "${rss[@]}")" 'BEGIN { printf "%.1f", k / 1024 }')
echo "median: ours $m_ours s, aria2c $m_theirs s (goal: ratio <= 1.0)"
echo "peak RSS of ours per round: ${rss[*]} KiB (goal: <= 64 MiB)"
echo "ratio ours/aria2c = $(ratio "$m_ours" "$m_theirs"), peak RSS ours $m_rss MiB"
