#!/usr/bin/env bash
# Installs a synthetic version (60 libraries, a 25 MiB client JAR, 4,000 asset objects, about
# 300 MiB) from nginx on loopback into an empty game root with our installer, every SHA-1 checked,
# and fetches the same files with aria2c (which checks none), alternating, three rounds.
# Usage: bench/install/run.sh [BUILD_DIR]. The last line is the ratio of the medians, with the
# median of our peak resident memory (the kernel's figure, from getrusage in the driver).
set -euo pipefail
source "$(dirname "$0")/common.sh"
require_tools aria2c

ours=() theirs=() rss=()
for round in 1 2 3; do
  rm -rf "$work/root"
  time_run ours "$INSTALL_VERSION" --version "$VERSION_ID" --game-root "$work/root" --endpoints "$ENDPOINTS" >"$work/ours.log"
  tail -n 3 "$work/ours.log" | sed "s/^/round $round ours: /"
  rss+=("$(awk '/^peak rss /{print $3}' "$work/ours.log")")

  rm -rf "$work/aria"
  time_run theirs aria2c -j 50 --auto-save-interval=0 --file-allocation=none -q -i "$ARIA2_LIST" -d "$work/aria"
  print_round "$round" aria2c
done

m_rss=$(awk -v k="$(median3 "${rss[@]}")" 'BEGIN { printf "%.1f", k / 1024 }')
report aria2c 3 "ratio <= 1.0" "peak RSS of ours per round: ${rss[*]} KiB (goal: <= 64 MiB)" ", peak RSS ours $m_rss MiB"
