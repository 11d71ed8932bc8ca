#!/usr/bin/env bash
# Runs jury_e2e.py against a temporary copy of the program folder, so the review databases it
# creates under Data/ never land in the build folder.
# Usage: run_e2e.sh <program folder> <script>
set -euo pipefail
bin_dir="$1"
script="$2"

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    [ -n "${KEEP_E2E_DIR:-}" ] && cp "$work/xvfb.log" /tmp/e2e-xvfb.log
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$bin_dir" "$work/bin"
# Only the program and its data files are needed, not the test executables.
find "$work/bin" -maxdepth 1 -type f -name 'tst_*' -delete

# A private X server; the number is picked by the server, so parallel tests never share one.
source "$(dirname "$0")/../../xvfb.sh"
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
dbus-run-session -- bash -c '
    "$1" --launch-immediately &
    launcher_pid=$!
    /usr/bin/python3 "$2" "$3"
    status=$?
    kill "$launcher_pid" 2>/dev/null || true
    exit $status
' run "$launcher" "$script" "$work/bin/Jury"
