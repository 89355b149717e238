#!/usr/bin/env bash
# The main job, end to end: assemble the package folder, make a demo disc whose
# main.dol is real PowerPC code, build the game library from it with
# `kickwell --build`, play it with `kickwell --play`, and show what the
# recompiled program printed beside what qemu-ppc prints for the same program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/locale.sh
root=$PWD
say() { printf '[demo] %s\n' "$*"; }
trap 'say "took $((SECONDS / 60)) min $((SECONDS % 60)) s"' EXIT
bash scripts/setup.sh --demo
BUILD=${KICKWELL_BUILD:-$root/build}/linux
say "building kickwell, the package folder and the demo disc in $BUILD"
cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$BUILD" kickwell package kickwell_demo_disc >/dev/null
pkg=$BUILD/package
demo=$BUILD/demokit
cp "$demo/kickwell-demo.iso" "$pkg/ISO/"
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
say "the game ended with exit code $rc; its log ($pkg/user/log.txt):"
cat "$pkg/user/log.txt"
say "the same PowerPC program under qemu-ppc:"
set +e
qemu-ppc -cpu 750 "$demo/kwdemo.elf" >"$demo/qemu.out"
qrc=$?
set -e
cat "$demo/qemu.out"
say "qemu-ppc exit code $qrc"
# The log's bracketed lines are the launcher's and the game's own; the rest is the guest's.
if grep -v '^\[' "$pkg/user/log.txt" | cmp -s - "$demo/qemu.out" && [ "$rc" = "$qrc" ]; then
  say "the recompiled program's output and exit code are identical to qemu-ppc's"
else
  say "the recompiled program differs from qemu-ppc"
  exit 1
fi
