#!/usr/bin/env bash
# Curfew resident with the default tasks and all three chimes on, beside the neutral reference
# program (bench/resident_reference.cpp: a Qt tray program with one 1 Hz clock) idle, both
# started in the same run on one private X server with a window manager (so a minimised window is
# an icon, as on a desktop), session bus and PulseAudio null sink. After
# the given minutes (default 10) it prints the CPU seconds each used and its resident memory, and
# Curfew's figures as ratios of the reference's.
# Usage: bench/bench_curfew.sh [minutes] [build folder]
# Needs: Xvfb, openbox, dbus, pulseaudio, sqlite3, bc, python3-dbusmock (Debian packages of the
# same names) and the resident_reference target built.
set -euo pipefail
minutes="${1:-10}"
build="${2:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ -x "$build/bin/Curfew" ] || { echo "build Curfew first: cmake --build build --target Curfew" >&2; exit 2; }
[ -x "$build/bin/resident_reference" ] || { echo "build the reference first: cmake --build build --target resident_reference" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/bin" "$work/bin"
find "$work/bin" -maxdepth 1 -type f \( -name 'tst_*' -o -name 'bench_*' -o -name '*.mdb*' \) -delete

display=""
for n in $(seq $((700 + RANDOM % 150)) 899); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && display=":$n" && break; sleep 0.1; done
    [ -n "$display" ] && break
done
[ -n "$display" ] || { echo "no X server could be started" >&2; exit 1; }
export DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$HOME"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# A sound server of our own, so that the chimes really play (into a null sink).
socket="$work/pulse.socket"
PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse" \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --disallow-exit --use-pid-file=no \
    --log-level=error --load="module-null-sink sink_name=bench" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$socket"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

export QT_LOGGING_RULES="qt.multimedia*=false" LANG=C.UTF-8
export BENCH_WORK="$work" BENCH_MINUTES="$minutes"
# Private buses only: the session bus of dbus-run-session stands in for the system bus too, with
# python-dbusmock doubles of logind and NetworkManager on it. The default tasks shut the computer
# down at 12:00, 18:00 and 23:45; here that reaches the double, never the machine.
dbus-run-session -- bash -c '
set -euo pipefail
work="$BENCH_WORK"
export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
doubles=()
stop_doubles() { for p in "${doubles[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_doubles EXIT
for template in logind networkmanager; do
    /usr/bin/python3 -m dbusmock --session --template "$template" >/dev/null 2>&1 &
    doubles+=($!)
done
for name in org.freedesktop.login1 org.freedesktop.NetworkManager; do
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetNameOwner "string:$name" >/dev/null 2>&1 && break
        sleep 0.1
    done
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner "string:$name" >/dev/null 2>&1 ||
        { echo "the $name double did not come up; not starting Curfew" >&2; exit 1; }
done
# The first start writes the default tasks; then every chime is switched on in the store.
"$work/bin/Curfew" >/dev/null 2>&1 &
first=$!
for _ in $(seq 100); do [ -f "$work/bin/Curfew.mdb" ] && break; sleep 0.1; done
sleep 1
kill "$first"; wait "$first" 2>/dev/null || true
sqlite3 "$work/bin/Curfew.mdb" "update 定时任务 set 整点报时=1, 半点报时=1, 刻点报时=1"

"$work/bin/Curfew" >/dev/null 2>&1 &
curfew=$!
"$work/bin/resident_reference" >/dev/null 2>&1 &
reference=$!
tick=$(getconf CLK_TCK)
cpu() { awk -v t="$tick" "{ printf \"%.2f\", (\$14 + \$15) / t }" "/proc/$1/stat"; }
rss() { awk "/^VmRSS/ { printf \"%.1f\", \$2 / 1024 }" "/proc/$1/status"; }
hwm() { awk "/^VmHWM/ { printf \"%.1f\", \$2 / 1024 }" "/proc/$1/status"; }
sleep 15
for p in $curfew $reference; do
    kill -0 $p 2>/dev/null || { echo "a program ended early (pid $p)" >&2; exit 1; }
done
c0=$(cpu $curfew); r0=$(cpu $reference)
sleep $((BENCH_MINUTES * 60 - 15))
c1=$(cpu $curfew); r1=$(cpu $reference)
printf "%-22s %12s %16s %14s %14s\n" program "CPU s total" "CPU s resident" "RSS MiB" "peak RSS MiB"
printf "%-22s %12s %16s %14s %14s\n" Curfew "$c1" "$(echo "$c1 - $c0" | bc)" "$(rss $curfew)" "$(hwm $curfew)"
printf "%-22s %12s %16s %14s %14s\n" "reference" "$r1" "$(echo "$r1 - $r0" | bc)" "$(rss $reference)" "$(hwm $reference)"
ratio() { awk -v a="$1" -v b="$2" "BEGIN { if (b > 0) printf \"%.2f\", a / b; else print \"n/a\" }"; }
echo "ratios Curfew / reference over $BENCH_MINUTES minutes:"
echo "  CPU total    $(ratio "$c1" "$r1")"
echo "  CPU resident $(ratio "$(echo "$c1 - $c0" | bc)" "$(echo "$r1 - $r0" | bc)")"
echo "  RSS          $(ratio "$(rss $curfew)" "$(rss $reference)")"
echo "  peak RSS     $(ratio "$(hwm $curfew)" "$(hwm $reference)")"
kill $curfew $reference 2>/dev/null || true
'
