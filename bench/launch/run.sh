#!/usr/bin/env bash
# The warm launch of an installed 1.20.1 instance (launch_game to the fake game's main) against
# the same final Java command started directly; the ratio is the last line.
set -euo pipefail
build=${1:-build}
[[ -x "$build/bench/launch/bench_launch" ]] || cmake --build "$build" --target bench_launch
"$build/bench/launch/bench_launch" "$build/tests/src/launch/fake-game.jar"
