#!/usr/bin/env bash
# The main job: builds the program and shows what it answers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { printf '[demo] %s\n' "$*"; }
bash scripts/setup.sh
BUILD=${KICKWELL_BUILD:-$root/build}/linux
say "building kickwell in $BUILD"
cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$BUILD" kickwell >/dev/null
say "kickwell --version"
"$BUILD/bin/kickwell" --version
say "kickwell --help"
"$BUILD/bin/kickwell" --help
