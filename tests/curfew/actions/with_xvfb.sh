#!/usr/bin/env bash
# Runs a command on a private X server of its own, on a free display number between 400 and 900.
set -euo pipefail
xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

start=$((400 + RANDOM % 450))
for n in $(seq "$start" $((start + 50))); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
            DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$@"
            exit $?
        fi
        sleep 0.1
    done
    xvfb_pid=""
done
echo "no free X display" >&2
exit 1
