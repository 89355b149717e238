#!/usr/bin/env bash
# Builds the Linux and the Windows trees and runs every test: the Linux tests
# natively, the Windows ones under Wine, and the sanitizer-sensitive ones again
# under AddressSanitizer/UBSan and ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/locale.sh
. scripts/wine-prefix.sh
root=$PWD
say() { printf '[test] %s\n' "$*"; }

bash scripts/setup.sh || exit 1

JOBS=${KICKWELL_JOBS:-$(nproc)}
BUILD=${KICKWELL_BUILD:-$root/build}
failed=0
total_pass=0 total_fail=0
# Runs ctest and adds its counts to the totals printed at the end.
run_ctest() {
  local out; out=$(mktemp)
  ctest "$@" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n1)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    total_pass=$((total_pass + t - f)); total_fail=$((total_fail + f))
  fi
  # A test run again (see the Wine run) says so, even when it passed then.
  local again; again=$(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$out" | sort -u | tr '\n' ' ')
  [ -z "$again" ] || say "failed at least once: $again"
  rm -f "$out"
  return $rc
}

configure_and_build() { # dir [cmake args...]
  local dir=$1; shift
  say "configuring $dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  say "building $dir"
  ninja -C "$dir" -j "$JOBS" >"$dir.build.log" 2>&1 || { grep -E 'error|FAILED' -A3 "$dir.build.log" | head -n 80; return 1; }
}

mkdir -p "$BUILD"
configure_and_build "$BUILD/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
configure_and_build "$BUILD/windows" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" || exit 1

# One throwaway Wine prefix for the whole run, made ready once.
export WINEPREFIX=$(mktemp -d /tmp/kickwell-wine.XXXXXX)
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
say "preparing a Wine prefix in $WINEPREFIX"
wine_prefix_init /usr/lib/wine/wine64 || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT

say "running the Linux tests"
run_ctest --test-dir "$BUILD/linux" -j "$JOBS" --output-on-failure || failed=1
say "running the Windows tests under Wine"
# Now and then, on a loaded machine, Wine fails to start a process or stalls
# one; the same code passes the Linux and sanitizer runs, so a Windows test
# that fails gets one more run, and the line above the summary names it.
run_ctest --test-dir "$BUILD/windows" -j "$JOBS" --output-on-failure --repeat until-pass:2 || failed=1

# Sanitizer trees build only the tests that exercise untrusted input or threads.
sanitized() { # dir regex sanitizers
  local dir=$1 regex=$2 san=$3
  say "configuring $dir ($san)"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKICKWELL_SANITIZE="$san" \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  local targets
  targets=$(ctest --test-dir "$dir" -N -R "$regex" | awk '/Test +#/{print $3}')
  [ -n "$targets" ] || { say "no tests match $regex"; return 0; }
  say "building $(echo $targets | wc -w) test programs in $dir"
  ninja -C "$dir" -j "$JOBS" $targets kickwell >"$dir.build.log" 2>&1 || { grep -E 'error|FAILED' -A3 "$dir.build.log" | head -n 80; return 1; }
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1 \
    run_ctest --test-dir "$dir" -j "$JOBS" -R "$regex" --output-on-failure
}
sanitized "$BUILD/asan" "${KICKWELL_ASAN_TESTS:-fuzz|image|names|dol|symbols|config|package|discs|settings_file|settings_mutation|input_|toml}" address,undefined || failed=1
sanitized "$BUILD/tsan" "${KICKWELL_TSAN_TESTS:-game|process|thread|update_check}" thread || failed=1

if [ $failed = 0 ]; then say "all test runs passed"; else say "some tests failed"; fi
echo "$total_pass passed, $total_fail failed"
exit $failed
