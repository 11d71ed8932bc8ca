# Sourced by the test scripts that need a private X server.
# start_private_xvfb <work folder>: starts Xvfb on a display number the server picks itself
# (-displayfd, so two tests starting at once never share one) and waits until it answers.
# Sets xvfb_pid and display; returns 1 when no server could be started.
start_private_xvfb() {
    local work="$1" number=""
    xvfb_pid=""
    display=""
    : >"$work/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/xvfb.display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        number="$(head -n 1 "$work/xvfb.display" 2>/dev/null)"
        # The number is written once the server is ready, followed by a newline.
        if [ -n "$number" ] && [ "$(wc -l <"$work/xvfb.display")" -ge 1 ]; then
            display=":$number"
            return 0
        fi
        sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    return 1
}
