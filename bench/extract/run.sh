#!/usr/bin/env bash
# Extracts the same 5,000-entry ZIP (about 200 MiB) with our pack extraction and with bsdtar,
# alternating, three rounds each; prints the median times and, last, their ratio.
set -euo pipefail
build=${1:-build}
driver="$build/bench/extract/bench_extract"
command -v bsdtar >/dev/null || { echo "bsdtar missing (Debian package libarchive-tools)"; exit 1; }
[[ -x "$driver" ]] || cmake --build "$build" --target bench_extract

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" make-zip "$work/bench.zip"

now() { date +%s%N; }
ours=(); theirs=()
for round in 1 2 3; do
  rm -rf "$work/ours" && sync
  start=$(now); "$driver" extract "$work/bench.zip" "$work/ours"; ours+=($(( $(now) - start )))
  rm -rf "$work/bsdtar" && mkdir "$work/bsdtar" && sync
  start=$(now); bsdtar -xf "$work/bench.zip" -C "$work/bsdtar"; theirs+=($(( $(now) - start )))
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
m_ours=$(median "${ours[@]}"); m_theirs=$(median "${theirs[@]}")
echo "ours:   ${ours[*]} ns (median $m_ours)"
echo "bsdtar: ${theirs[*]} ns (median $m_theirs)"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "ratio ours/bsdtar = %.3f\n", a / b }'
