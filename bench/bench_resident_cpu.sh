#!/usr/bin/env bash
# CPU time of programs left resident, in one run: each is started on the same private X server
# and a private D-Bus (so nothing reaches the machine's own services), left alone for the given
# minutes, and its user + system CPU seconds are read from /proc.
#
#   bench_resident_cpu.sh MINUTES PROGRAM [PROGRAM …]
#
# For Curfew, pass the executable inside a copy of the program folder (it keeps its store beside
# itself); a reference program such as kshutdown is passed by name.
set -euo pipefail
minutes="$1"; shift
[ $# -gt 0 ] || { echo "usage: $0 MINUTES PROGRAM [PROGRAM …]" >&2; exit 2; }

if [ -z "${GUIHENG_BENCH_INNER:-}" ]; then
    start=$((400 + RANDOM % 450))
    for n in $(seq "$start" $((start + 50))); do
        { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
        Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        trap 'kill $xvfb 2>/dev/null || true' EXIT
        for _ in $(seq 100); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
        DISPLAY=":$n" GUIHENG_BENCH_INNER=1 dbus-run-session -- sh -c \
            'DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" exec "$0" "$@"' "$0" "$minutes" "$@"
        exit $?
    done
    echo "no free X display" >&2; exit 1
fi

ticks=$(getconf CLK_TCK)
pids=()
for prog in "$@"; do
    "$prog" >/dev/null 2>&1 &
    pids+=($!)
done
sleep 5  # start-up is not part of the resident figure
declare -A before
for pid in "${pids[@]}"; do
    before[$pid]=$(awk '{print $14 + $15}' "/proc/$pid/stat")
done
sleep $((minutes * 60))
i=0
for pid in "${pids[@]}"; do
    prog="${@:$((i + 1)):1}"
    if [ -r "/proc/$pid/stat" ]; then
        after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        used=$((after - before[$pid]))
        awk -v p="$(basename "$prog")" -v t="$used" -v hz="$ticks" -v m="$minutes" \
            'BEGIN { printf "%-20s %8.2f CPU s in %d min  (%.3f %% of one core)\n", p, t / hz, m, 100 * t / hz / (m * 60) }'
    else
        echo "$(basename "$prog"): ended before the end of the run"
    fi
    kill "$pid" 2>/dev/null || true
    i=$((i + 1))
done
