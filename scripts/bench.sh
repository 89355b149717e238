#!/usr/bin/env bash
# Builds the benchmark programs and runs every one, then prints each figure
# beside its reference and its goal in one table. Each program's full output
# is kept in the build's bench folder.
#
#   scripts/bench.sh [--quick]
# Environment: KICKWELL_BUILD (default build), KICKWELL_JOBS (build jobs),
# KICKWELL_BENCH_JOBS (compile jobs inside the benchmarks; default all cores).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=
[ "${1:-}" = --quick ] && quick=--quick
BUILD=${KICKWELL_BUILD:-$root/build}/linux
JOBS=${KICKWELL_JOBS:-$(nproc)}
BENCH_JOBS=${KICKWELL_BENCH_JOBS:-$(nproc)}
out=${KICKWELL_BUILD:-$root/build}/bench
mkdir -p "$out"
rm -f "$out"/bench_build_real_*.txt

cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
benches=(bench_gekko bench_disc bench_recomp_inputs bench_recomp bench_process bench_build bench_runtime bench_window)
ninja -C "$BUILD" -j "$JOBS" "${benches[@]}" kw-recomp-gen kw-elf2dol >"$out/build.log" 2>&1 ||
  { grep -E 'error|FAILED' -A3 "$out/build.log" | head -n 60; exit 1; }

run() { # name args...
  local name=$1; shift
  printf '[bench] %s\n' "$name" >&2
  "$BUILD/bin/$name" "$@" >"$out/$name.txt" 2>&1 || printf '[bench] %s failed, see %s\n' "$name" "$out/$name.txt" >&2
}
run bench_gekko
run bench_disc
run bench_recomp_inputs
if [ -n "$quick" ]; then run bench_recomp 2000; else run bench_recomp; fi
run bench_process
run bench_build
# A build of a game's size through the builder: the recompiler's default file
# count and the count that keeps every compile under 400 MB. Full mode only:
# a cross build of two minutes, then minutes of compiling for each.
if [ -z "$quick" ]; then
  for files in 16 64; do
    name=bench_build_real_$files
    printf '[bench] %s\n' "$name" >&2
    "$BUILD/bin/bench_build" --real-size --jobs "$BENCH_JOBS" --files "$files" "$out/real" >"$out/$name.txt" 2>&1 ||
      printf '[bench] %s failed, see %s\n' "$name" "$out/$name.txt" >&2
  done
fi
run bench_runtime $quick --jobs "$BENCH_JOBS" "$out/runtime"
run bench_window $quick

{
  echo "figure|now|reference|goal"
  echo "------|---|---------|----"
  for b in "${benches[@]}" bench_build_real_16 bench_build_real_64; do
    [ -f "$out/$b.txt" ] && sed -n 's/^figure: //p' "$out/$b.txt" | sed -E 's/ *\| */|/g'
  done
} | column -t -s '|' -o ' | '
echo
echo "(full outputs in $out; the machine's other load shows in every figure)"
