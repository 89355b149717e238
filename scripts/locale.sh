# Sourced by the scripts. Wine maps file names through the Unix locale, and in
# the C locale it cannot map any non-ASCII name: without a UTF-8 locale in the
# environment, these scripts and everything they start get C.UTF-8 (present on
# every Debian).
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *)
    if [ -n "${LC_ALL:-}" ]; then export LC_ALL=C.UTF-8; else export LC_CTYPE=C.UTF-8; fi
    [ -n "${LANG:-}" ] || export LANG=C.UTF-8
    ;;
esac
