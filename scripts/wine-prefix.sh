# Sourced by the scripts that make a Wine prefix: wine_prefix_init WINE
# readies $WINEPREFIX. On an unhandled exception Wine starts its debugger,
# which inherits the crashing program's handles (a pipe's write end among
# them) and, on a busy machine, can stall for minutes; with no debugger to
# start, the program ends at once with the exception's code, as on Windows.
wine_prefix_init() {
  local wine=$1
  "$wine" wineboot --init >/dev/null 2>&1 || return 1
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d kickwell-no-debugger /f >/dev/null 2>&1
}
