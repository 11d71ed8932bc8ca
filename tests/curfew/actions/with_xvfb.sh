#!/usr/bin/env bash
# Runs a command on a private X server of its own, on a free display number between 400 and 900.
# XVFB_WINDOW_MANAGER=openbox also starts a window manager on it (a client list, close requests).
set -euo pipefail
xvfb_pid=""
wm_pid=""
cleanup() {
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

start_window_manager() {
    [ "${XVFB_WINDOW_MANAGER:-}" = "openbox" ] || return 0
    wm_log="$(mktemp)"
    for attempt in 1 2; do
        openbox --sm-disable >"$wm_log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 300); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                rm -f "$wm_log"
                return 0
            fi
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$wm_pid" 2>/dev/null || true
        wm_pid=""
    done
    echo "the window manager did not start:" >&2
    cat "$wm_log" >&2
    rm -f "$wm_log"
    exit 1
}

start=$((400 + RANDOM % 450))
for n in $(seq "$start" $((start + 50))); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        # The server answering must be ours: another run may have taken the number first.
        if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 &&
            [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
            export DISPLAY=":$n"
            start_window_manager
            QT_QPA_PLATFORM=xcb "$@" && status=0 || status=$?
            exit $status
        fi
        sleep 0.1
    done
    xvfb_pid=""
done
echo "no free X display" >&2
exit 1
