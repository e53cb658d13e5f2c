#!/usr/bin/env bash
# Run a Windows program under Wine, headless and quiet, for tests.
#
#   tools/wine-run.sh PROGRAM [ARGS...]
#
# PROGRAM may be a Unix path (/path/to/x.exe) or a Windows one (Z:\path\x.exe).
# The exit status of PROGRAM is passed through (0..255), stdout and stderr are
# left untouched (byte-exact, "\r\n" stays "\r\n"), and the working directory is
# kept (Wine maps it to Z:\...).
#
# Environment:
#   PLYCONV_WINEPREFIX  Wine prefix to use (default $HOME/.cache/plyconv-wine);
#                       created on first use with "wineboot -i".
#   PLYCONV_WINE        Wine loader to use (default: wine64, wine on PATH, then
#                       /usr/lib/wine/wine64, where Debian's wine64 puts it).
#   WINEPATH            Extra Windows PATH entries, ';'-separated, e.g.
#                       "Z:\opt\bin;Z:\tmp\x". Wine prepends them to the PATH that
#                       the Windows program sees. The Unix PATH is NOT mapped into
#                       the Windows PATH.
#   WINEDEBUG           Default -all; set it to e.g. "err+all" to see Wine errors.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi

wine=${PLYCONV_WINE:-}
if [ -z "$wine" ]; then
  for c in wine64 wine /usr/lib/wine/wine64; do
    if command -v "$c" >/dev/null 2>&1; then wine=$(command -v "$c"); break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "wine-run.sh: no Wine loader found (install Debian's wine64)" >&2
  exit 127
fi

server=$(command -v wineserver64 || command -v wineserver || true)
for c in "$(dirname "$wine")/wineserver64" "$(dirname "$wine")/wineserver"; do
  if [ -z "$server" ] && [ -x "$c" ]; then server=$c; fi
done
if [ -z "$server" ]; then
  echo "wine-run.sh: no wineserver next to $wine" >&2
  exit 127
fi

export WINEPREFIX=${PLYCONV_WINEPREFIX:-${HOME:-/tmp}/.cache/plyconv-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono and no Gecko: their install prompts would be GUI dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Headless: never open a window, so no dialog can block a test.
unset DISPLAY WAYLAND_DISPLAY

# Create the prefix once. Parallel test jobs serialise on a lock so that only
# one of them runs wineboot; the others wait and then find it ready.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-run.sh: creating Wine prefix $WINEPREFIX" >&2
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    # wineboot returns before the registry is flushed; wait for the server.
    "$server" -w </dev/null >/dev/null 2>&1 9>&- || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run.sh: could not create Wine prefix $WINEPREFIX" >&2
      exit 125
    fi
  fi
  exec 9>&-
fi

# Keep one wineserver, and the Wine services that the first program of a
# session starts (services.exe, winedevice.exe, rpcss.exe, ...), running
# between calls, all with their standard streams on /dev/null. Otherwise each
# call starts its own, and those services inherit the caller's stderr: a caller
# that reads it through a pipe (ctest, execute_process, $(...)) then waits until
# they have shut down (about 2 s per call with Debian's wineserver -p0; forever
# with a persistent server). So: under a lock, start the server; if this call
# started it, start the session with a no-op program on /dev/null first.
# PLYCONV_WINESERVER_PERSIST: seconds the server stays after the last program
# (default 30).
exec 9>"$WINEPREFIX.lock"
flock 9
if "$server" -p"${PLYCONV_WINESERVER_PERSIST:-30}" </dev/null >/dev/null 2>&1 9>&-; then
  "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
fi
exec 9>&-

# Now and then, under load, Wine drops a start: the loader ends at once with
# no output and the program never runs. Listing a test program's tests
# changes nothing, so a listing that fails is asked for once more, its output
# kept back until one attempt has succeeded. Any other program runs once.
case " $* " in
  *" --gtest_list_tests "*)
    listing=$(mktemp)
    trap 'rm -f "$listing"' EXIT
    status=0
    "$wine" "$@" >"$listing" || status=$?
    if [ $status != 0 ]; then
      echo "wine-run.sh: listing the tests failed with status $status, asking again" >&2
      status=0
      "$wine" "$@" >"$listing" || status=$?
    fi
    cat "$listing"
    exit $status
    ;;
esac
exec "$wine" "$@"
