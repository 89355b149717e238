#!/usr/bin/env bash
# Runs a Windows program under Wine in a throwaway prefix that never stops to
# offer an install. Used as CTest's emulator for the Windows tree.
set -u
. "$(dirname "$0")/locale.sh"
. "$(dirname "$0")/wine-prefix.sh"
WINE=${KICKWELL_WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
if [ -z "${WINEPREFIX:-}" ]; then
  base=${KICKWELL_WINE_PREFIXES:-/tmp/kickwell-wine}
  mkdir -p "$base"
  export WINEPREFIX=$(mktemp -d "$base/prefix.XXXXXX")
  cleanup=1
fi
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG=${WINEDEBUG:--all}
# A new prefix is set up first, so its notices never mix with the program's output.
[ "${cleanup:-0}" = 1 ] && wine_prefix_init "$WINE"
"$WINE" "$@"
rc=$?
if [ "${cleanup:-0}" = 1 ]; then
  "${WINE%64}server" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
exit $rc
