#!/usr/bin/env bash
# The main job, end to end: assemble the package folder, make a demo disc whose
# main.dol is real PowerPC code, build the game library from it with
# `kickwell --build`, play it with `kickwell --play`, and show what the
# recompiled program printed beside what qemu-ppc prints for the same program.
# Then the same through the launcher window: on a desktop (DISPLAY set) for you
# to press Play; without one on an X server of its own (Xvfb, Mesa's lavapipe
# Vulkan), where xdotool clicks Play and the Play page is kept as screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/locale.sh
. scripts/xvfb.sh
root=$PWD
say() { printf '[demo] %s\n' "$*"; }
app=
trap '[ -z "$app" ] || kill "$app" 2>/dev/null; xvfb_stop; say "took $((SECONDS / 60)) min $((SECONDS % 60)) s"' EXIT
bash scripts/setup.sh --demo
BUILD=${KICKWELL_BUILD:-$root/build}/linux
JOBS=${KICKWELL_JOBS:-$(nproc)}
say "building kickwell, the package folder and the demo disc in $BUILD"
cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$BUILD" -j "$JOBS" kickwell package kickwell_demo_disc kw-xshot >/dev/null
pkg=$BUILD/package
demo=$BUILD/demokit
shots=$BUILD/demo-output
cp "$demo/kickwell-demo.iso" "$pkg/ISO/"

set +e
qemu-ppc -cpu 750 "$demo/kwdemo.elf" >"$demo/qemu.out"
qrc=$?
set -e
# The log's bracketed lines are the launcher's and the game's own; the rest is
# the guest's, which must be what qemu-ppc printed, exit code included.
check_log() { # exit code of the game
  say "the game ended with exit code $1; its log ($pkg/user/log.txt):"
  cat "$pkg/user/log.txt"
  if grep -v '^\[' "$pkg/user/log.txt" | cmp -s - "$demo/qemu.out" && [ "$1" = "$qrc" ]; then
    say "the recompiled program's output and exit code are identical to qemu-ppc's"
  else
    say "the recompiled program differs from qemu-ppc"
    return 1
  fi
}

rm -rf "$pkg/user/log.txt"
say "$pkg/kickwell --version"
"$pkg/kickwell" --version
say "$pkg/kickwell --build --force"
"$pkg/kickwell" --build --force
say "$pkg/kickwell --play"
set +e
"$pkg/kickwell" --play
rc=$?
set -e
say "the same PowerPC program under qemu-ppc:"
cat "$demo/qemu.out"
say "qemu-ppc exit code $qrc"
check_log $rc

# The window: its Play page shows the game just built, with Play (the widest
# yellow button) ready.
rm -rf "$pkg/user/log.txt"
if [ -n "${DISPLAY:-}" ]; then
  say "opening the launcher window ($pkg/kickwell): press Play"
  set +e
  "$pkg/kickwell"
  rc=$?
  set -e
else
  yellow=FFC629 pressed=E0A800
  lavapipe=
  for f in /usr/share/vulkan/icd.d/lvp_icd.x86_64.json /usr/share/vulkan/icd.d/lvp_icd.json; do
    [ -f "$f" ] && { lavapipe=$f; break; }
  done
  [ -n "$lavapipe" ] || { say "no lavapipe Vulkan driver (mesa-vulkan-drivers)"; exit 1; }
  xvfb_start || exit 1
  say "no display: the launcher window on Xvfb ($DISPLAY, lavapipe), where xdotool clicks Play"
  rm -rf "$shots"
  mkdir -p "$shots"
  # No desktop session: the window must not wait on one.
  env -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: \
    VK_DRIVER_FILES="$lavapipe" VK_ICD_FILENAMES="$lavapipe" "$pkg/kickwell" &
  app=$!
  xshot=$BUILD/bin/kw-xshot
  if ! play=$("$xshot" --window Kickwell --until $yellow:30000 --widest $yellow --timeout 120 "$shots/play-page.png"); then
    say "the window did not show the Play page; see $shots/play-page.png"
    exit 1
  fi
  read -r px py <<<"$play"
  xdotool mousemove "$px" "$py" mousedown 1
  # Held down, Play takes its pressed colour: the click is on it (a button
  # acts on release).
  if ! "$xshot" --window Kickwell --until $pressed:20000 --timeout 30 "$shots/play-pressed.png"; then
    say "Play did not take the click; see $shots/play-pressed.png"
    exit 1
  fi
  xdotool mouseup 1
  # The window closes and the game runs; a click that missed leaves it open.
  for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$app" 2>/dev/null; then
    "$xshot" --window Kickwell --timeout 1 "$shots/play-after.png" || true
    say "the window is still open after the click on Play; see $shots/play-after.png"
    exit 1
  fi
  set +e
  wait "$app"
  rc=$?
  set -e
  app=
  say "screenshots of the Play page: before the click $shots/play-page.png, with Play pressed $shots/play-pressed.png"
fi
check_log $rc
