#!/usr/bin/env bash
# Runs a Windows program under wine, as CMake's emulator and the Windows test stage use it:
#   wine_run.sh PROGRAM [ARGS...]
# The wine prefix is WINEPREFIX where the caller sets one (the pipeline's windows row
# does), else the one the windows set-up links into build/setup/windows (scripts/platforms.py
# keeps it in the cache folder), else wine's own default. wine's notes stay off the output, and the program's
# text-mode line ends (\r\n) become the host's, so that output reads the same as on Linux.
# Both streams pass through a pipe: CPython under wine 8 cannot write to a regular file.
set -o pipefail
prefix=$(dirname "$0")/../../build/setup/windows/wineprefix
[ -n "${WINEPREFIX:-}" ] || [ ! -d "$prefix" ] || export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No dialogs offering wine's .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
# wineserver and wine's services (started with a server's first program) outlive the
# program and would hold the pipes below open after it ends. Started here first, apart
# from the program's output (a no-op costing half a second when they already run), they
# hold none; they stop a minute after the last program (the pipeline stops
# them at once).
wineserver -p60 </dev/null >/dev/null 2>&1
command wine wineboot </dev/null >/dev/null 2>&1
command wine "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
