#!/usr/bin/env bash
# The release archive as a user meets it: its members against the package
# layout, then unpacked into a new folder outside the build tree and run from
# there (--version, --build of the demo disc, --play) with neither the build
# tree nor the dependency cache within reach.
#   release_archive_e2e_test.sh linux|windows ARCHIVE SOURCE BIN DEMOKIT DEPS BUILD
set -u
platform=$1 archive=$2 src=$3 bin=$4 demo=$5 deps=$6 build=$7
. "$src/scripts/locale.sh"
unset LD_LIBRARY_PATH

failures=0
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }
expect_eq() { # what actual expected
  [ "$2" = "$3" ] && return 0
  fail "$1"
  diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | head -n 40
}
expect_in() { # what text part
  case "$2" in *"$3"*) return 0 ;; esac
  fail "$1: no \"$3\" in:"
  printf '%s\n' "$2" | tail -n 20
}

work=$(mktemp -d /tmp/kw-release.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
name=$(basename "$archive")
name=${name%.zip}
name=${name%.tar.gz}

if [ "$platform" = windows ]; then
  exe=kickwell.exe sdl=SDL3.dll
  list() { bsdtar -tf "$1"; }
  unpack() { bsdtar -xf "$1" -C "$2"; }
else
  exe=kickwell sdl=libSDL3.so.0
  list() { tar -tzf "$1"; }
  unpack() { tar -xzf "$1" -C "$2"; }
fi

# Exactly the package folder: the program, its SDL, the build kit from the
# sources, the shipped files, and the empty private folder.
expected=$(
  {
    printf '%s\n' "$exe" "$sdl" names_do2006.toml NOTICE.md ISO/README.txt private/ \
      licenses/SDL3.txt licenses/imgui.txt licenses/tomlplusplus.txt licenses/MPLUSRounded1c.txt sdk/package.toml \
      sdk/games/demo/game.cpp sdk/games/demo/recomp.toml sdk/games/demo/game.toml sdk/games/demo/config/symbols.txt
    (cd "$src/kit/sdk/ppc" && find . -type f | sed 's|^\./|sdk/include/ppc/|')
    (cd "$src/kit/sdk/games/common" && find . -type f | sed 's|^\./|sdk/games/common/|')
  } | sed "s|^|$name/|" | LC_ALL=C sort
)
# Folder entries are left out, but for the one that must be there empty.
members=$(list "$archive" | sed 's|^\./||' | { grep -e '[^/]$' -e "^$name/private/\$" || true; } | LC_ALL=C sort)
expect_eq "the archive's members" "$members" "$expected"

mkdir -p "$work/unpacked"
unpack "$archive" "$work/unpacked" || fail "unpacking $archive"
expect_eq "the archive's top folder" "$(ls -A "$work/unpacked")" "$name"
pkg=$work/unpacked/$name
cp "$demo/kickwell-demo.iso" "$pkg/ISO/" 2>/dev/null || true

if [ "$platform" = linux ]; then
  expect_eq "the program's library path" "$(readelf -d "$pkg/kickwell" | grep -E 'R(UN)?PATH' | sed 's/.*: //')" '[$ORIGIN]'
  expect_in "where SDL is loaded from" "$(ldd "$pkg/kickwell")" "libSDL3.so.0 => $pkg/libSDL3.so.0"
  # Where the system allows it, the build tree, the sources and the
  # dependency cache are covered by empty folders for every run.
  hide=()
  if unshare -rm true 2>/dev/null; then
    hide=(unshare -rm sh -c 'for d in "$1" "$2" "$3"; do mount -t tmpfs none "$d" || exit 97; done; shift 3; exec "$@"' sh
      "$deps" "$build" "$src")
  else
    echo "note: no mount namespaces here; the library path and ldd's answer stand for it"
  fi
  run() { "${hide[@]}" "$pkg/kickwell" "$@"; }
  qemu-ppc -cpu 750 "$demo/kwdemo.elf" >"$work/qemu.out"
  expected_rc=$?
  guest() { grep -v '^\[' "$pkg/user/log.txt"; }
else
  # One Wine prefix for the runs; the fake compiler, found on the Windows
  # PATH as g++, links the test game library in place of the game's.
  if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$work/wine
    export WINEDLLOVERRIDES="mscoree,mshtml="
    . "$src/scripts/wine-prefix.sh"
    wine_prefix_init /usr/lib/wine/wine64
    cleanup() { /usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$work"; }
  fi
  export WINEDEBUG=-all
  winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
  mkdir -p "$work/cc"
  cp "$bin/kw-fakecc.exe" "$work/cc/g++.exe"
  export WINEPATH=$(winpath "$work/cc")
  export FAKECC_LINK_AS=$(winpath "$bin/kw-game.dll") FAKECC_LOG=$(winpath "$work/calls.txt")
  "$src/scripts/wine-run.sh" "$bin/kw-mkdisc.exe" --id KWDE01 --name "Kickwell Demo" --dol "$(winpath "$demo/kwdemo.dol")" \
    --raw "$(winpath "$pkg/ISO/kickwell-demo.iso")" || fail "making the demo disc"

  # Every DLL the programs import is in the package or part of Windows.
  for f in "$pkg"/*.exe "$pkg"/*.dll; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
      [ -n "$(find "$pkg" "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
        fail "$(basename "$f") needs $dll, which is neither in the package nor part of Windows"
    done
  done
  run() { "$src/scripts/wine-run.sh" "$pkg/kickwell.exe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
  expected_rc=0
fi

out=$(run --version 2>&1)
expect_eq "--version before the build" "$out" "$(printf 'Kickwell 1.1 (b81d09f)\nthe game: not built')"

out=$(run --build 2>&1)
rc=$?
expect_eq "--build's exit code" "$rc" 0
expect_in "--build" "$out" "Kickwell Demo is ready: "
if [ "$platform" = windows ]; then
  expect_in "the fake compiler's calls" "$(cat "$work/calls.txt" 2>/dev/null)" "-c"
fi

run --play >"$work/play.out" 2>&1
rc=$?
expect_eq "--play's exit code" "$rc" "$expected_rc"
if [ "$platform" = linux ]; then
  expect_eq "what the game printed into user/log.txt" "$(guest)" "$(cat "$work/qemu.out")"
else
  # The test game library prints the arguments it was given.
  log=$(tr -d '\r' <"$pkg/user/log.txt" 2>/dev/null)
  expect_in "what the game printed into user/log.txt" "$log" "arg 0: "
  expect_in "what the game printed into user/log.txt" "$log" "argv[argc] is null"
fi

out=$(run --version 2>&1)
expect_eq "--version after the build" "$out" "$(printf 'Kickwell 1.1 (b81d09f)\nthe game: Kickwell 1.1: Kickwell Demo (KWDE01)')"

if [ $failures != 0 ]; then
  echo "$failures checks failed; the --play run said:"
  tail -n 20 "$work/play.out"
  exit 1
fi
echo "the $platform archive holds the package folder, and it runs from $pkg"
