# Sourced by the test scripts that need a private X server.
# start_private_xvfb <work folder>: starts Xvfb on a free display number away from the low numbers
# desktops use and waits until it answers. The server is ours only when the display's lock file
# names its process: two tests starting at once may try the same number, and the loser must not
# take the winner's server for its own. Sets xvfb_pid and display; returns 1 when no server could
# be started. XVFB_SCREEN sets the screen (default 1280x900x24).
start_private_xvfb() {
    local work="$1" n first lock
    xvfb_pid=""
    display=""
    first=$((400 + RANDOM % 450))
    for n in $(seq "$first" $((first + 49))); do
        lock="/tmp/.X$n-lock"
        { [ -e "$lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
        Xvfb ":$n" -screen 0 "${XVFB_SCREEN:-1280x900x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            if [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$xvfb_pid" ] &&
                DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                display=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    return 1
}
