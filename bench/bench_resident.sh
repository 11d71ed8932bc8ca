#!/usr/bin/env bash
# Resident cost of the three programs and the neutral reference, in one run: each is left alone
# in the notification area for some minutes, and the wake-ups (voluntary context switches) per
# minute of each of its threads and its CPU seconds are read from /proc.
#
#   bench/bench_resident.sh [MINUTES] [BIN_DIR]        (defaults: 10, build/bin)
#   RESIDENT_PROGRAMS="Curfew resident_reference" bench/bench_resident.sh 3   (some of them)
#   RESIDENT_MAPS=12 …    also lists the 12 mappings of each holding the most resident memory
#   RESIDENT_BEFORE=DIR RESIDENT_PROGRAMS="Jury Jury-before …" …
#                         a name ending in -before runs that program from DIR (an earlier build),
#                         beside this build's, for before/after figures in one run
#
# Everything runs on a private X server (Xvfb on a free display), a private session bus holding a
# notification-area host (tray_host.py: a StatusNotifierWatcher with a registered host, as a
# panel provides), and a private "system" bus holding python3-dbusmock's logind and
# NetworkManager doubles, so Curfew never reaches the machine's power, session or network.
# Curfew runs from a private copy of the program folder, with its store there.
set -euo pipefail
minutes="${1:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${2:-$here/../build/bin}")"
py=/usr/bin/python3

if [ -z "${GUIHENG_RESIDENT_INNER:-}" ]; then
    work="$(mktemp -d /tmp/bench-resident-XXXXXX)"
    xvfb=""
    trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
    start=$((400 + RANDOM % 450))
    for n in $(seq "$start" $((start + 50))); do
        { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
        Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
        DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 || { kill "$xvfb"; xvfb=""; continue; }
        export HOME="$work/home" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/home/.config"
        export XDG_DATA_HOME="$work/home/.local/share"
        mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
        DISPLAY=":$n" GUIHENG_RESIDENT_INNER="$work" dbus-run-session -- "$0" "$minutes" "$bin"
        exit $?
    done
    echo "no free X display" >&2; exit 1
fi

work="$GUIHENG_RESIDENT_INNER"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
unset WAYLAND_DISPLAY
# A desktop whose panel is a StatusNotifierItem host: Qt puts its icons there.
export XDG_CURRENT_DESKTOP=XFCE
export XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb LANG=C.UTF-8

# The private "system" bus with the doubles.
DBUS_SYSTEM_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
    3>"$work/sysbus.pid")
export DBUS_SYSTEM_BUS_ADDRESS
pids+=("$(cat "$work/sysbus.pid")")
"$py" -m dbusmock --system --template logind >/dev/null 2>&1 & pids+=($!)
"$py" -m dbusmock --system --template networkmanager >/dev/null 2>&1 & pids+=($!)
"$py" "$here/tray_host.py" >"$work/host.out" 2>"$work/host.err" & host=$!; pids+=($host)
for _ in $(seq 100); do grep -q ready "$work/host.out" 2>/dev/null && break; sleep 0.1; done
for name in org.freedesktop.login1 org.freedesktop.NetworkManager; do
    for _ in $(seq 100); do
        dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true && break
        sleep 0.1
    done
done

# A private copy of the program folder for each program (Curfew keeps its store beside itself).
# Curfew runs twice, as on any day after the first: with all six tasks ticked (reminders at times
# that do not come within the run; task 6 asks the desktop for the idle time every second) and
# the three chimes on, and the same with task 6 unticked.
read -ra progs <<<"${RESIDENT_PROGRAMS:-Timing Curfew Curfew-idle-off Jury resident_reference}"
program_of() { local p="${1%-idle-off}"; echo "${p%-before}"; }
folder_of() { case "$1" in *-before) realpath "${RESIDENT_BEFORE:?RESIDENT_BEFORE names the earlier build}" ;; *) echo "$bin" ;; esac; }
declare -A pidof startms

# The desktop as a session has it before any of these programs starts: the first GTK program on
# a fresh X server (through Qt's GTK platform theme) probes OpenGL to choose its visuals, loading
# Mesa and LLVM (about 45 MB), and leaves the answer on the root window for every later one. A
# panel has done that long before on a real desktop; here the reference does it once, unmeasured.
warm="$here/../build/bin/resident_reference"
[ -x "$warm" ] || warm="$bin/resident_reference"
if [ -x "$warm" ]; then
    "$warm" >/dev/null 2>&1 & w=$!
    for _ in $(seq 200); do xdotool search --pid "$w" >/dev/null 2>&1 && break; sleep 0.05; done
    sleep 1
    # Under errexit a failed kill would end the whole run without a word.
    kill "$w" 2>/dev/null || echo "note: the warm-up start of the reference had ended by itself" >&2
    wait "$w" 2>/dev/null || true
fi
# The store writer of this tree (it knows --idle-off), else the one beside the programs.
mk="$here/../build/bin/make_curfew_store"
[ -x "$mk" ] || mk="$bin/make_curfew_store"

# Start-up rounds (bench/bench_startup.sh): each program started in turn, the order rotated every
# round; the time from its start to its first window on the X server, and its resident memory
# 20 s after its start. Medians with min–max over the rounds.
if [ -n "${STARTUP_ROUNDS:-}" ]; then
    declare -A folder times rsss
    for prog in "${progs[@]}"; do
        exe="$(program_of "$prog")"
        src="$(folder_of "$prog")"
        [ -x "$src/$exe" ] || src="$here/../build/bin"
        [ -x "$src/$exe" ] || { echo "$exe: not built in $bin" >&2; continue; }
        folder[$prog]="$work/$prog"
        mkdir -p "$work/$prog"
        find "$src" -maxdepth 1 ! -name 'tst_*' ! -name 'bench_*' ! -name '*.mdb' ! -path "$src" \
            -exec cp -r {} "$work/$prog/" \;
        case "$prog" in
            Curfew | Curfew-before) "$mk" "$work/$prog" >/dev/null ;;
            Curfew-idle-off) "$mk" --idle-off "$work/$prog" >/dev/null ;;
        esac
    done
    n=${#progs[@]}
    for round in $(seq "$STARTUP_ROUNDS"); do
        declare -A started=()
        readers=()
        for i in $(seq 0 $((n - 1))); do
            prog="${progs[$(( (i + round) % n ))]}"
            [ -n "${folder[$prog]:-}" ] || continue
            exe="$(program_of "$prog")"
            t0=$(date +%s%N)
            (cd "${folder[$prog]}" && exec "./$exe" >>"$work/$prog.log" 2>&1) &
            p=$!; pids+=($p); started[$prog]=$p
            ms=""
            for _ in $(seq 3000); do
                if xdotool search --pid "$p" >/dev/null 2>&1; then
                    ms=$(( ($(date +%s%N) - t0) / 1000000 )); break
                fi
                sleep 0.01
            done
            times[$prog]+="${ms:-30000} "
            sleep 2  # the next one starts when this one has settled
            # Memory 20 s after the start, while the next programs start.
            ( sleep 20; awk '/^VmRSS/ {print $2}' "/proc/$p/status" >"$work/$prog.rss.$round" 2>/dev/null ) &
            readers+=($!)
        done
        for r in "${readers[@]}"; do wait "$r" || true; done
        for prog in "${!started[@]}"; do
            rsss[$prog]+="$(cat "$work/$prog.rss.$round" 2>/dev/null || echo 0) "
            kill "${started[$prog]}" 2>/dev/null || echo "$prog ended before the round's end" >&2
            wait "${started[$prog]}" 2>/dev/null || true
        done
    done
    printf 'Start-up over %d rounds (order rotated each round): start to first window, and\n' \
        "$STARTUP_ROUNDS"
    printf 'resident memory 20 s after the start; median (min-max).\n'
    stats() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR] = $1}
        END { printf "%s (%s-%s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
    ref="${STARTUP_REFERENCE:-resident_reference}"
    for prog in "${progs[@]}"; do
        [ -n "${times[$prog]:-}" ] || continue
        printf '%-20s %s ms to its first window   %s kB resident\n' "$prog" \
            "$(echo "${times[$prog]}" | stats)" "$(echo "${rsss[$prog]}" | stats)"
    done
    # Ratios to the reference, per round, then their median (min-max).
    for prog in "${progs[@]}"; do
        [ "$prog" != "$ref" ] && [ -n "${times[$prog]:-}" ] && [ -n "${times[$ref]:-}" ] || continue
        read -ra a <<<"${times[$prog]}"; read -ra b <<<"${times[$ref]}"
        read -ra c <<<"${rsss[$prog]}"; read -ra d <<<"${rsss[$ref]}"
        tr=""; mr=""
        for k in "${!a[@]}"; do
            tr+="$(awk -v x="${a[$k]}" -v y="${b[$k]}" 'BEGIN {printf "%.2f", x / y}') "
            mr+="$(awk -v x="${c[$k]}" -v y="${d[$k]}" 'BEGIN {printf "%.2f", x / y}') "
        done
        printf '%-20s start-up %s x %s, memory %s x\n' "$prog" "$(echo "$tr" | stats)" "$ref" \
            "$(echo "$mr" | stats)"
    done
    exit 0
fi

for prog in "${progs[@]}"; do
    exe="$(program_of "$prog")"
    src="$(folder_of "$prog")"
    # The reference may live only in this tree's build (when BIN_DIR is another build).
    [ -x "$src/$exe" ] || src="$here/../build/bin"
    [ -x "$src/$exe" ] || { echo "$exe: not built in $bin" >&2; continue; }
    mkdir -p "$work/$prog"
    find "$src" -maxdepth 1 ! -name 'tst_*' ! -name 'bench_*' ! -name '*.mdb' ! -path "$src" \
        -exec cp -r {} "$work/$prog/" \;
    case "$prog" in
        Curfew | Curfew-before) "$mk" "$work/$prog" >/dev/null ;;
        Curfew-idle-off) "$mk" --idle-off "$work/$prog" >/dev/null ;;
    esac
    t0=$(date +%s%N)
    (cd "$work/$prog" && exec "./$exe" >"$work/$prog.log" 2>&1) &
    pidof[$prog]=$!; pids+=($!)
    # Start-up: from the start to its first window on the X server (waited for, one at a time).
    startms[$prog]="no window within 30 s"
    for _ in $(seq 600); do
        if xdotool search --pid "${pidof[$prog]}" >/dev/null 2>&1; then
            startms[$prog]="$(( ($(date +%s%N) - t0) / 1000000 )) ms to its first window"
            break
        fi
        sleep 0.05
    done
done

sleep 15  # start-up is not part of the resident figure
snap() {  # pid → lines "tid name voluntary"
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
    done 2>/dev/null
}
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
declare -A before cpu0
for prog in "${!pidof[@]}"; do
    before[$prog]="$(snap "${pidof[$prog]}")"; cpu0[$prog]=$(cpu "${pidof[$prog]}")
done
sleep $((minutes * 60))
hz=$(getconf CLK_TCK)
printf 'Resident for %d min after 15 s of start-up; wake-ups = voluntary context switches;\n' \
    "$minutes"
printf 'resident memory (VmRSS) at the end of the run; programs started one at a time.\n'
for prog in "${progs[@]}"; do
    pid="${pidof[$prog]:-}"; [ -n "$pid" ] || continue
    if [ ! -r "/proc/$pid/stat" ]; then echo "$prog: ended during the run"; continue; fi
    after="$(snap "$pid")"; cpu1=$(cpu "$pid")
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    awk -v prog="$prog" -v m="$minutes" -v cpu=$((cpu1 - cpu0[$prog])) -v hz="$hz" \
        -v rss="$rss" -v start="${startms[$prog]}" '
        NR == FNR { b[$1] = $3; next }
        { d = $3 - ($1 in b ? b[$1] : 0); total += d
          if (d > 0) lines = lines sprintf("    %-22s %8.1f /min\n", $2, d / m) }
        END { printf "%-20s %8.1f wake-ups/min  %6.2f CPU s  %6.1f MB resident  %s\n%s",
                     prog, total / m, cpu / hz, rss / 1024, start, lines }
    ' <(echo "${before[$prog]}") <(echo "$after")
    # RESIDENT_MAPS=N: the N mappings holding the most resident memory, to see what it is.
    if [ -n "${RESIDENT_MAPS:-}" ]; then
        awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anonymous]" }
             /^Rss:/ { rss[name] += $2 }
             END { for (n in rss) printf "      %8.1f MB  %s\n", rss[n] / 1024, n }' \
            "/proc/$pid/smaps" | sort -rn | head -n "$RESIDENT_MAPS"
    fi
done
kill -USR1 "$host" 2>/dev/null || echo "the notification-area host ended during the run" >&2
sleep 0.5; cat "$work/host.err" >&2
