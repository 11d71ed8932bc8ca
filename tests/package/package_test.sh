#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its control data, menu entries and
# AppStream data, unpacks it into a temporary root and starts each program from there under a
# private X server: the window shows, its icon comes from the program folder, and the manual that
# "使用说明" opens is the one in the program folder. Then each program does its main work from
# the package, driven by the end-to-end scripts.
# Usage: package_test.sh <build folder> <source folder>
set -uo pipefail
build="$1"
source_dir="$2"

for tool in cpack dpkg-deb dpkg-shlibdeps Xvfb xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

failures=0
check() {  # check <description> <command...>
    local what="$1"
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
read_only=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "$read_only" ] && umount "$read_only"
    rm -rf "$work"
}
trap cleanup EXIT

# --- the package --------------------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL building the package"
    exit 1
fi
deb="$(ls "$work"/out/guiheng_*.deb)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb"
depends="$(dpkg-deb -f "$deb" Depends)"
# The libraries come from dpkg-shlibdeps, with the versions it computed.
check "Depends lists the computed Qt library" grep -Eq 'libqt6widgets6 \(>= [0-9.]+\)' <<<"$depends"
check "Depends lists the computed C library" grep -Eq 'libc6 \(>= [0-9.]+\)' <<<"$depends"
check "Depends lists the SQLite library" grep -Eq 'libsqlite3-0 \(>= [0-9.]+\)' <<<"$depends"
check "Depends lists Qt's Wayland platform" grep -Eq '(^|, )qt6-wayland(,|$| )' <<<"$depends"

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1
    status=$?
    grep -v '^running with root' "$work/lintian.log"
    check "lintian finds no error" [ "$status" -eq 0 ]
else
    echo "lintian not installed: not run"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
programs=()
for p in Jury Curfew Timing; do
    [ -x "$build/bin/$p" ] && programs+=("$p")
done
# Every executable built from the programs' folders, helpers included (the list is the build's).
mapfile -t executables <"$build/packaging/program-executables.txt"
for e in "${executables[@]}"; do
    check "the package holds $e of the build" [ -x "$root/opt/guiheng/$e" ]
done
for p in "${programs[@]}"; do
    check "$p is among the executables the package takes" grep -qxF "$p" "$build/packaging/program-executables.txt"
done

# Every data file the programs read beside them, and nothing of the build tree's own menu entries.
expected="$(cd "$source_dir/data" && find . -type f ! -name '*.desktop' | sort)"
installed="$(cd "$root/opt/guiheng" && find . -type f | sort |
    grep -vxF -f <(printf './%s\n' "${executables[@]}"))"
check "the program folder holds the clips, icons and manual of data/" [ "$expected" = "$installed" ]

for p in "${programs[@]}"; do
    lower="${p,,}"
    launcher="guiheng-$lower"
    check "/usr/bin/$launcher links to /opt/guiheng/$p" \
        [ "$(readlink "$root/usr/bin/$launcher")" = "/opt/guiheng/$p" ]
    entry="$(ls "$root"/usr/share/applications/*."$p".desktop)"
    check "menu entry of $p starts $launcher" grep -qx "Exec=$launcher" "$entry"
    check "menu entry of $p names an installed icon" \
        test -f "$root/usr/share/icons/hicolor/64x64/apps/$(sed -n 's/^Icon=//p' "$entry").png"
    if command -v desktop-file-validate >/dev/null; then
        check "menu entry of $p is valid" desktop-file-validate "$entry"
    fi
    metainfo="$(ls "$root"/usr/share/metainfo/*."$p".metainfo.xml)"
    if command -v appstreamcli >/dev/null; then
        check "AppStream data of $p validates" appstreamcli validate --no-net "$metainfo"
    fi
    check "AppStream data of $p names its menu entry" \
        grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo"
done
if [ -x "$root/opt/guiheng/Curfew" ]; then
    check "Curfew starts at log-in" grep -qx 'Exec=guiheng-curfew' "$root/etc/xdg/autostart/guiheng-curfew.desktop"
    check "the log-in entry is a configuration file" \
        bash -c "dpkg-deb -e '$deb' '$work/control' && grep -qx /etc/xdg/autostart/guiheng-curfew.desktop '$work/control/conffiles'"
fi

# --- the programs, started from the unpacked tree ---------------------------------------------
# As installed, the program folder cannot be written: a read-only bind mount where this test may
# mount, else the programs run from a writable folder and the store location is not checked.
if mount --bind "$root/opt/guiheng" "$root/opt/guiheng" 2>/dev/null; then
    read_only="$root/opt/guiheng"
    if ! mount -o remount,bind,ro "$read_only" 2>/dev/null; then
        umount "$read_only"
        read_only=""
    fi
fi
[ -z "$read_only" ] && echo "cannot mount here: the program folder stays writable"
program_files="$(cd "$root/opt/guiheng" && find . | sort)"

source "$(dirname "$0")/../xvfb.sh"
if ! start_private_xvfb "$work"; then
    echo "FAIL no X server could be started"
    exit 1
fi

# A stand-in for the desktop's opener records what the programs ask it to open.
mkdir -p "$work/fakebin"
cat >"$work/fakebin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$1" >>"$GUIHENG_TEST_OPENED"
OPENER
chmod +x "$work/fakebin/xdg-open"

for p in "${programs[@]}"; do
    home="$work/home-$p"
    mkdir -p "$home"
    opened="$work/opened-$p"
    : >"$opened"
    # Both D-Bus addresses lead nowhere, so no power, session or network call of a program can
    # reach this machine's services.
    env -i PATH="$work/fakebin:/usr/bin:/bin" HOME="$home" DISPLAY="$display" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$home" GUIHENG_TEST_OPENED="$opened" \
        QT_LOGGING_RULES="qt.multimedia*=false" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
        "$root/opt/guiheng/$p" >"$work/$p.log" 2>&1 &
    program_pid=$!
    window=""
    for _ in $(seq 300); do
        # Curfew may start in the notification area, so any window of it counts.
        only_visible="--onlyvisible"
        [ "$p" = Curfew ] && only_visible=""
        window="$(DISPLAY="$display" xdotool search $only_visible --pid "$program_pid" 2>/dev/null | head -1)"
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    check "$p shows its window" [ -n "$window" ]
    [ -z "$window" ] && { echo "$p's output:"; cat "$work/$p.log"; echo "X server:"; cat "$work/xvfb.log"; }
    if [ -n "$window" ]; then
        DISPLAY="$display" xwininfo -id "$window" | grep -E 'Width|Height|Map State'
        # The window icon is read from icons/ of the program folder; without it the property is
        # missing.
        check "$p found its icon in the program folder" \
            bash -c "DISPLAY='$display' xprop -id '$window' _NET_WM_ICON | grep -qF 'Icon (64 x 64)'"
        # The right mouse button on an empty spot of the window (Timing) or on the exit button
        # (Jury) opens the manual.
        eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$window")"
        case "$p" in
            Timing) DISPLAY="$display" xdotool mousemove --window "$window" 3 3 click 3 ;;
            # 退出系统 is the last button of the bottom row.
            Jury) DISPLAY="$display" xdotool mousemove --window "$window" $((WIDTH - 53)) $((HEIGHT - 32)) click 3 ;;
        esac
        if [ "$p" != Curfew ]; then
            for _ in $(seq 50); do [ -s "$opened" ] && break; sleep 0.1; done
            check "$p opens the manual of its program folder" \
                grep -qxF "$root/opt/guiheng/晷衡系统使用说明书.html" "$opened"
        fi
    fi
    if [ "$p" = Curfew ] && [ -n "$read_only" ]; then
        check "Curfew keeps its tasks in the user's data folder" \
            test -f "$home/.local/share/guiheng/Curfew.mdb"
    fi
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
done
check "nothing was written into the program folder" \
    [ "$(cd "$root/opt/guiheng" && find . | sort)" = "$program_files" ]
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""

# --- each program's main work, from the package ----------------------------------------------
# The end-to-end scripts drive a copy of the package's program folder under a private X server,
# session bus and accessibility bus (which also stands in for the system bus, so no power,
# session or network call reaches this machine).
source "$(dirname "$0")/main_work.sh"
main_work "$build" "$root/opt/guiheng" "" ""

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
