#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine and builds
# SDL 3 and Dear ImGui from Debian's source packages into a cache outside the
# checkout. Safe to run again: it reuses what is already there.
#   --demo  only what scripts/demo.sh needs: no Windows build, Wine, csmith...
set -euo pipefail
. "$(dirname "$0")/locale.sh"

DEPS_ROOT=${KICKWELL_DEPS:-/var/cache/kickwell-deps}
SDL_VERSION=3.2.10+ds-1
IMGUI_VERSION=1.92.2b+ds-1
say() { printf '[setup] %s\n' "$*"; }
DEMO_ONLY=0
[ "${1:-}" = --demo ] && DEMO_ONLY=1

SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
JOBS=${KICKWELL_JOBS:-$(nproc)}

# What building SDL 3 and the program needs, then what the demo runs, then
# what only the tests need (the Windows tree and Wine, fuzzing, archives).
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
  googletest libtomlplusplus-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libegl-dev libgl-dev libvulkan-dev libudev-dev libdbus-1-dev libdrm-dev libgbm-dev
  libpulse-dev libasound2-dev
)
DEMO_PACKAGES=(
  binutils-powerpc-linux-gnu gcc-powerpc-linux-gnu qemu-user
  xvfb mesa-vulkan-drivers xdotool libharfbuzz-bin curl
)
TEST_PACKAGES=(
  git libgtest-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine64 xauth csmith
  libarchive-tools python3 clang python3-fonttools
)
# npm may come with another Node.js build; Debian's only when there is none.
command -v npm >/dev/null 2>&1 || DEMO_PACKAGES+=(npm)

missing() { # packages...: those not installed yet
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
  done
}
install_packages() { # packages...
  [ $# -gt 0 ] || return 0
  say "installing: $*"
  # No fsync per file: a machine that loses power mid-install reinstalls anyway.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "$@" >/dev/null
}

mapfile -t build_missing < <(missing "${BUILD_PACKAGES[@]}")
if [ $DEMO_ONLY = 1 ]; then
  mapfile -t later_missing < <(missing "${DEMO_PACKAGES[@]}")
else
  mapfile -t later_missing < <(missing "${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
fi

SRC_LIST=/etc/apt/sources.list.d/kickwell-src.sources
need_update=0
if [ ! -f "$SRC_LIST" ]; then
  say "adding source entries for trixie and sid"
  $SUDO tee "$SRC_LIST" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi
if [ ${#build_missing[@]} -gt 0 ] || [ ${#later_missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  say "apt-get update"
  $SUDO apt-get update -qq
fi
# What SDL's build needs first; the rest installs while SDL builds.
install_packages "${build_missing[@]}"

# apt-get source with a fallback to another version of the same series.
fetch_source() { # package version series dest
  local pkg=$1 ver=$2 series=$3 dest=$4
  [ -d "$dest" ] && return 0
  local tmp; tmp=$(mktemp -d)
  ( cd "$tmp"
    if ! apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1; then
      local alt
      alt=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | grep "^$series" | sort -V | tail -n1)
      [ -n "$alt" ] || { echo "no source for $pkg $series" >&2; exit 1; }
      say "$pkg $ver is gone, using $alt"
      apt-get source -qq --download-only "$pkg=$alt" >/dev/null
    fi
    dpkg-source -x --no-check ./*.dsc src >/dev/null )
  mkdir -p "$(dirname "$dest")"
  mv "$tmp/src" "$dest"
  rm -rf "$tmp"
}

mkdir -p "$DEPS_ROOT"
SDL_SRC=$DEPS_ROOT/src/sdl3-$SDL_VERSION
IMGUI_SRC=$DEPS_ROOT/src/imgui-$IMGUI_VERSION
[ -d "$SDL_SRC" ] || { say "fetching SDL 3 sources"; fetch_source libsdl3 "$SDL_VERSION" 3.2 "$SDL_SRC"; }
[ -d "$IMGUI_SRC" ] || { say "fetching Dear ImGui sources"; fetch_source imgui "$IMGUI_VERSION" 1.92 "$IMGUI_SRC"; }

build_sdl() { # target prefix extra-args...
  local target=$1 prefix=$2; shift 2
  if [ -f "$prefix/.done" ]; then say "SDL 3 for $target is cached in $prefix"; return; fi
  say "building SDL 3 for $target into $prefix"
  local bdir=$DEPS_ROOT/build/sdl3-$target
  rm -rf "$bdir" "$prefix"; mkdir -p "$DEPS_ROOT/build"
  cmake -S "$SDL_SRC" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF \
    -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF "$@" >"$bdir.log" 2>&1 || { tail -n 40 "$bdir.log"; exit 1; }
  cmake --build "$bdir" -j "$JOBS" >>"$bdir.log" 2>&1 || { tail -n 40 "$bdir.log"; exit 1; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1
  touch "$prefix/.done"
  rm -rf "$bdir"
}

( build_sdl linux "$DEPS_ROOT/sdl3-$SDL_VERSION-linux" \
    -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_VULKAN=ON -DSDL_HIDAPI_LIBUSB=OFF ) &
sdl_linux=$!
install_packages "${later_missing[@]}" || { kill "$sdl_linux" 2>/dev/null; wait; exit 1; }

# The menu's fonts: Rounded Mplus 1c (SIL Open Font License) from its npm
# package, subset by HarfBuzz's hb-subset to the characters the program draws (Latin-1, Latin
# Extended-A, punctuation, the euro and minus signs, arrows).
FONT_VERSION=0.4.4
FONT_UNICODES="U+0020-007E,U+00A0-017F,U+2000-206F,U+20AC,U+2190-21FF,U+2212"
FONTS=$DEPS_ROOT/fonts-mplus-rounded-1c-$FONT_VERSION
if [ ! -f "$FONTS/.done" ]; then
  say "fetching and subsetting the menu fonts"
  tmp=$(mktemp -d)
  if ! ( cd "$tmp" && npm pack "@expo-google-fonts/m-plus-rounded-1c@$FONT_VERSION" >npm.log 2>&1 &&
    tar xzf ./*.tgz package/LICENSE_FONT package/400Regular package/800ExtraBold ); then
    say "could not fetch the fonts' npm package:"; tail -n 20 "$tmp/npm.log"
    rm -rf "$tmp"; kill "$sdl_linux" 2>/dev/null; wait; exit 1
  fi
  rm -rf "$FONTS"; mkdir -p "$FONTS"
  for w in 400Regular 800ExtraBold; do
    hb-subset "$tmp/package/$w/MPLUSRounded1c_$w.ttf" --unicodes="$FONT_UNICODES" \
      --output-file="$FONTS/MPLUSRounded1c_$w.ttf" || { rm -rf "$tmp"; kill "$sdl_linux" 2>/dev/null; wait; exit 1; }
  done
  cp "$tmp/package/LICENSE_FONT" "$FONTS/OFL.txt"
  rm -rf "$tmp"
  touch "$FONTS/.done"
fi
ln -sfn "$FONTS" "$DEPS_ROOT/fonts"

wait "$sdl_linux" || exit 1
[ $DEMO_ONLY = 1 ] || build_sdl windows "$DEPS_ROOT/sdl3-$SDL_VERSION-windows" \
  -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake" \
  -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_RENDER_GPU=OFF

# Dear ImGui is compiled by the project's own build from these sources.
ln -sfn "$IMGUI_SRC" "$DEPS_ROOT/imgui"
ln -sfn "$DEPS_ROOT/sdl3-$SDL_VERSION-linux" "$DEPS_ROOT/sdl3-linux"
[ $DEMO_ONLY = 1 ] || ln -sfn "$DEPS_ROOT/sdl3-$SDL_VERSION-windows" "$DEPS_ROOT/sdl3-windows"
say "dependencies ready in $DEPS_ROOT"
