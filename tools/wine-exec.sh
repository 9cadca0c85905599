#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of the current test session
# (tools/wine-session.sh exports WINEPREFIX); the cross build's test emulator.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-exec: no WINEPREFIX; run Windows tests through tools/wine-session.sh" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
