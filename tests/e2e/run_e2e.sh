#!/usr/bin/env bash
# Runs an end-to-end script against a temporary copy of a program folder, under a private X
# server, session bus and accessibility bus, so that nothing the program writes beside itself
# (review databases, the task store) lands in the build folder.
# Usage: run_e2e.sh <program folder> <program name> <script>
# The script is run with /usr/bin/python3 and gets the copied program's path as its argument.
# E2E_WINDOW_MANAGER=openbox also starts a window manager (close boxes, minimising).
# E2E_HELPERS lists test helpers to put beside the copied program.
# E2E_ROOT=<folder> runs the program installed in that system root (a Debian root where the
# package was installed): the program folder is <folder><program folder>, and the program runs
# chrooted into the root with the root's libraries, on a fresh copy of its folder mounted in its
# place. This mode mounts: it runs in a mount namespace of its own, so every mount goes with it.
set -euo pipefail
if [ -n "${E2E_ROOT:-}" ] && [ -z "${E2E_IN_NAMESPACE:-}" ]; then
    exec env E2E_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
bin_dir="$1"
program="$2"
script="$3"

# An installed program sees this machine's /tmp, so its work folder is there.
[ -n "${E2E_ROOT:-}" ] && export TMPDIR=/tmp
work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
    local status=$?
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    [ -n "${KEEP_E2E_DIR:-}" ] && cp "$work/xvfb.log" /tmp/e2e-xvfb.log
    # A document portal that the private bus started (a browser asks for it) mounts its folder
    # in the runtime folder and may still hold it while the bus goes away.
    if mountpoint -q "$work/runtime/doc" 2>/dev/null; then
        fusermount3 -u -z "$work/runtime/doc" 2>/dev/null || fusermount -u -z "$work/runtime/doc" \
            2>/dev/null || umount -l "$work/runtime/doc" 2>/dev/null || true
    fi
    if [ -n "${E2E_ROOT:-}" ]; then
        umount "$work/bin/$program" 2>/dev/null || true
        umount "$E2E_ROOT$bin_dir" 2>/dev/null || true
    fi
    rm -rf "$work" 2>/dev/null || echo "could not remove the work folder $work" >&2
    # The result is the script's, not that of tidying up.
    exit "$status"
}
trap cleanup EXIT

cp -r "${E2E_ROOT:-}$bin_dir" "$work/bin"
# Only the programs and their data files are needed, not the test executables, and nothing a
# run of the program left in the build folder.
find "$work/bin" -maxdepth 1 -type f \( -name 'tst_*' -o -name '*.mdb' -o -name '*.mdb.*' \) -delete
# Test helpers a script starts from beside the program (E2E_HELPERS: files, separated by spaces),
# for a program folder that does not hold them, such as an installed one.
for helper in ${E2E_HELPERS:-}; do
    cp "$helper" "$work/bin/"
done

if [ -n "${E2E_ROOT:-}" ]; then
    # The root sees this machine's /tmp (the X server's socket, the buses' sockets, the scripts'
    # temporary homes), its devices and processes, and the fresh copy as its program folder.
    for shared in /tmp /dev; do
        mount --rbind "$shared" "$E2E_ROOT$shared"
    done
    mount -t proc proc "$E2E_ROOT/proc"
    mount --bind "$work/bin" "$E2E_ROOT$bin_dir"
    # Outside the root the script starts a stand-in that starts the installed program inside it,
    # from its menu entry's launcher where it has one.
    mkdir "$work/launchers"
    inside="$bin_dir/$program"
    for link in "$E2E_ROOT"/usr/bin/*; do
        if [ -L "$link" ] && [ "$(readlink "$link")" = "$bin_dir/$program" ]; then
            inside="/usr/bin/$(basename "$link")"
        fi
    done
    cat >"$work/launchers/$program" <<LAUNCHER
#!/bin/sh
exec chroot "$E2E_ROOT" /bin/sh -c 'cd "\$1" && shift && exec "\$@"' sh "\$(pwd)" "$inside" "\$@"
LAUNCHER
    chmod +x "$work/launchers/$program"
    mount --bind "$work/launchers/$program" "$work/bin/$program"
    echo "installed program: $inside in $E2E_ROOT"
fi

# A private X server of its own; parallel tests never share one.
source "$(dirname "$0")/../xvfb.sh"
if ! start_private_xvfb "$work"; then
    echo "no X server could be started" >&2
    exit 1
fi
echo "X server on $display"

launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher="$candidate" && break
done
if [ -z "$launcher" ]; then
    echo "at-spi-bus-launcher not found" >&2
    exit 1
fi

export DISPLAY="$display"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

if [ "${E2E_WINDOW_MANAGER:-}" = "openbox" ]; then
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    # Windows mapped before the window manager has taken the screen get no frame.
    waited=0
    until wmctrl -m >/dev/null 2>&1; do
        if ! kill -0 "$wm_pid" 2>/dev/null || [ "$waited" -ge 600 ]; then
            echo "the window manager (openbox) did not take the screen within 60 s:" >&2
            cat "$work/wm.log" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
fi

# The private session bus stands in for the system bus too: a program under test that asks for a
# shutdown, a lock or the network switch reaches no real service.
dbus-run-session -- bash -c '
    export DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
    "$1" --launch-immediately &
    launcher_pid=$!
    /usr/bin/python3 "$2" "$3"
    status=$?
    kill "$launcher_pid" 2>/dev/null || true
    exit $status
' run "$launcher" "$script" "$work/bin/$program"
