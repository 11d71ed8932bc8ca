#!/usr/bin/env bash
# Brings one desktop up headless on private buses and runs a command inside it.
# Usage: desktop_session.sh ENV OUT [COMMAND ARGS...]   ENV: xfce | trayer | weston | mutter | gnome | kwin | sway
# OUT receives the desktop's log (env.log) and the session's bus names. Without a command the
# desktop stays up for HOLD seconds (default 600). Inside, SHOT holds a shell snippet that takes a
# screenshot into "$1", PLATFORM the Qt platform to use (xcb or wayland).
# Everything runs inside dbus-run-session (private session bus); the "system" bus is a second
# private dbus-daemon with python3-dbusmock's logind and NetworkManager templates, so no lock, log-off or power-off
# can reach the machine.
set -u
ENVNAME="$1"; OUT="$(realpath -m "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${INSIDE_PRIVATE_BUS:-}" ]; then
    mkdir -p "$OUT"
    # Home, config and runtime folders of the session are set before its bus starts, so that
    # services the bus starts on demand (xfconfd) read the session's own configuration.
    export W="$(mktemp -d /tmp/desk-XXXX)"
    export HOME="$W/home" XDG_RUNTIME_DIR="$W/rt" XDG_CONFIG_HOME="$W/home/.config"
    mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    # sway refuses to run as root: it and everything in its session run as the user "desk".
    if [ "$ENVNAME" = sway ] && [ "$(id -u)" = 0 ]; then
        id desk >/dev/null 2>&1 || useradd -m -s /bin/bash desk
        chown -R desk "$OUT" "$W"
        exec runuser -u desk -- env INSIDE_PRIVATE_BUS=1 \
            HOLD="${HOLD:-600}" SCREEN="${SCREEN:-1280x1024}" W="$W" HOME="$HOME" \
            XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
            dbus-run-session -- "$0" "$@"
    fi
    exec env INSIDE_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
set -m
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
PIDS=()
bg() { "$@" >>"$OUT/env.log" 2>&1 & PIDS+=($!); }
cleanup() { for ((i=${#PIDS[@]}-1; i>=0; i--)); do kill "${PIDS[i]}" 2>/dev/null; done; sleep 1;
            for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$W"; }
trap cleanup EXIT

# Private "system" bus with a logind double.
SYS_ADDR=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$W/sysbus.pid")
PIDS+=($(cat "$W/sysbus.pid"))
export DBUS_SYSTEM_BUS_ADDRESS="$SYS_ADDR"
bg /usr/bin/python3 -m dbusmock --system --template logind
bg /usr/bin/python3 -m dbusmock --system --template networkmanager
# Accessibility bus, so scripts can find the programs' windows.
bg /usr/libexec/at-spi-bus-launcher --launch-immediately
sleep 1

SCREEN=${SCREEN:-1280x1024}; SW=${SCREEN%x*}; SH=${SCREEN#*x}
PLATFORM=xcb; SHOT=""
xvfb() {
    # A free display number of its own: parallel runs never share an X server.
    Xvfb -displayfd 5 -screen 0 "${SCREEN}x24" -nolisten tcp 5>"$W/display" >>"$OUT/env.log" 2>&1 & PIDS+=($!)
    for _ in $(seq 50); do [ -s "$W/display" ] && break; sleep 0.2; done
    export DISPLAY=":$(cat "$W/display")"; export XDG_SESSION_TYPE=x11
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
    SHOT='import -window root "$1"'
}
wait_socket() { for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$1" ] && return 0; sleep 0.2; done; return 1; }
wait_display() { for _ in $(seq 100); do xdpyinfo -display "$1" >/dev/null 2>&1 && return 0; sleep 0.3; done; return 1; }

case "$ENVNAME" in
xfce)   # Xvfb + xfwm4 + xfce4-panel with the status tray plugin (XEmbed and StatusNotifierItem)
    xvfb
    mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    cp "$HERE/xfce4-panel.xml" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/"
    export XDG_CURRENT_DESKTOP=XFCE
    bg xfwm4 --compositor=off
    sleep 1; bg xfce4-panel --disable-wm-check; sleep 4 ;;
trayer) # Xvfb + openbox + trayer (XEmbed only; stalonetray is not in Debian 12)
    xvfb
    bg openbox --sm-disable; sleep 1
    bg trayer --edge top --align right --widthtype pixel --width 200 --height 32 --transparent false
    sleep 2 ;;
weston) # Weston headless, pixman renderer (screenshots), Xwayland
    PLATFORM=wayland
    bg weston --backend=headless-backend.so --width="$SW" --height="$SH" --use-pixman \
        --xwayland --socket=wayland-w --debug --idle-time=0
    wait_socket wayland-w; export WAYLAND_DISPLAY=wayland-w XDG_SESSION_TYPE=wayland
    sleep 3; export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$OUT/env.log" | tail -1)
    [ -n "$DISPLAY" ] || export DISPLAY=:0
    SHOT='cd "$(dirname "$1")" && weston-screenshooter && mv -f "$(ls -t wayland-screenshot-*.png | head -1)" "$1"' ;;
mutter) # GNOME's compositor alone: real org.gnome.Mutter.IdleMonitor
    PLATFORM=wayland; export XDG_CURRENT_DESKTOP=GNOME
    bg mutter --headless --wayland --virtual-monitor "$SCREEN" --wayland-display=wayland-m
    wait_socket wayland-m; export WAYLAND_DISPLAY=wayland-m XDG_SESSION_TYPE=wayland
    sleep 2; export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$OUT/env.log" | tail -1) ;;
gnome)  # gnome-shell headless: IdleMonitor and org.gnome.ScreenSaver, Shell screenshot
    # The shell offers its lock screen (org.gnome.ScreenSaver) only where GDM answers on the
    # system bus: a GDM double with its Version property.
    bg /usr/bin/python3 -m dbusmock --system org.gnome.DisplayManager /org/gnome/DisplayManager/Manager \
        org.gnome.DisplayManager.Manager; sleep 1
    gdbus call --address "$DBUS_SYSTEM_BUS_ADDRESS" --dest org.gnome.DisplayManager \
        --object-path /org/gnome/DisplayManager/Manager --method org.freedesktop.DBus.Mock.AddProperty \
        org.gnome.DisplayManager.Manager Version "<'43.0'>" >>"$OUT/env.log" 2>&1
    PLATFORM=wayland; export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
    bg gnome-shell --headless --wayland --virtual-monitor "$SCREEN" --wayland-display=wayland-g
    wait_socket wayland-g; export WAYLAND_DISPLAY=wayland-g XDG_SESSION_TYPE=wayland
    sleep 6; export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$OUT/env.log" | tail -1)
    SHOT='gnome-screenshot -f "$1"' ;;
kwin)   # KWin Wayland, virtual backend, Xwayland
    PLATFORM=wayland; export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
    # /usr/bin/kwin_wayland carries a file capability that this container refuses to exec.
    # The copy keeps the name kwin_wayland: its built-in Qt platform plugin asks for it.
    KW=/tmp/kwin-nocap/kwin_wayland; [ -x "$KW" ] || { mkdir -p /tmp/kwin-nocap; cp /usr/bin/kwin_wayland "$KW"; }
    bg "$KW" --virtual --width "$SW" --height "$SH" --xwayland --socket wayland-k
    wait_socket wayland-k; export WAYLAND_DISPLAY=wayland-k XDG_SESSION_TYPE=wayland
    sleep 3; export DISPLAY=$(sed -n 's/.*DISPLAY=\(:[0-9]*\).*/\1/p' "$OUT/env.log" | tail -1)
    [ -n "$DISPLAY" ] || export DISPLAY=:0
    SHOT="/usr/bin/python3 $HERE/kwin_shot.py \"\$1\"" ;;
sway)   # sway headless, pixman, swaybar with its StatusNotifierItem tray
    PLATFORM=wayland
    sed "s/@W@/$SW/;s/@H@/$SH/" "$HERE/sway.config" >"$W/sway.config"
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    bg sway -c "$W/sway.config"
    for _ in $(seq 50); do ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1 && break; sleep 0.2; done
    export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -1)") XDG_SESSION_TYPE=wayland
    export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)
    sleep 2; export DISPLAY=$(sed -n 's/.*Xserver on display\? \(:[0-9]*\).*/\1/p' "$OUT/env.log" | tail -1)
    [ -n "$DISPLAY" ] || export DISPLAY=:0
    SHOT='grim "$1"' ;;
*) echo "unknown environment $ENVNAME" >&2; exit 2 ;;
esac
echo "ENV $ENVNAME WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-} DISPLAY=${DISPLAY:-} platform=$PLATFORM" | tee -a "$OUT/env.log"
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames >"$OUT/session-names.txt" 2>&1
export OUT PLATFORM SHOT SCREEN QT_QPA_PLATFORM=$PLATFORM
if [ $# -gt 2 ]; then
    "${@:3}"
else
    echo "up; DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; env > "$OUT/env.txt"; sleep "${HOLD:-600}"
fi
