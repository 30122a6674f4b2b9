#!/usr/bin/env bash
# Extracts the same 5,000-entry ZIP (about 200 MiB) with our pack extraction and with bsdtar,
# alternating, three rounds each; prints the median times and, last, their ratio.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
build=${1:-build}
driver="$build/bench/extract/bench_extract"
command -v bsdtar >/dev/null || { echo "bsdtar missing (Debian package libarchive-tools)"; exit 1; }
[[ -x "$driver" ]] || cmake --build "$build" --target bench_extract

start_work
"$driver" make-zip "$work/bench.zip"

# Nanoseconds, whole.
now_ns() { date +%s%N; }
ours=(); theirs=()
for round in 1 2 3; do
  rm -rf "$work/ours" && sync
  start=$(now_ns); "$driver" extract "$work/bench.zip" "$work/ours"; ours+=($(( $(now_ns) - start )))
  rm -rf "$work/bsdtar" && mkdir "$work/bsdtar" && sync
  start=$(now_ns); bsdtar -xf "$work/bench.zip" -C "$work/bsdtar"; theirs+=($(( $(now_ns) - start )))
done
m_ours=$(median3 "${ours[@]}"); m_theirs=$(median3 "${theirs[@]}")
echo "ours:   ${ours[*]} ns (median $m_ours)"
echo "bsdtar: ${theirs[*]} ns (median $m_theirs)"
echo "ratio ours/bsdtar = $(ratio "$m_ours" "$m_theirs" 3)"
