#!/usr/bin/env bash
# Runs desktop_check.py on one real desktop brought up headless by desktop_session.sh, against a
# copy of the program folder (nothing a program writes beside itself lands in the build folder).
# Usage: run_desktop.sh ENV PROGRAM_FOLDER. DESKTOP_KEEP=folder keeps the logs and screenshots.
set -euo pipefail
env_name="$1"
bin_dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
declare -A needs=([xfce]=xfce4-panel [weston]=weston [mutter]=mutter [gnome]=gnome-shell
                  [kwin]=kwin_wayland [sway]=sway)
if ! command -v "${needs[$env_name]}" >/dev/null; then
    echo "SKIP: ${needs[$env_name]} is not installed (tools/deps.sh test installs it)"
    exit 77
fi
work="$(mktemp -d /tmp/desktop-test-XXXXXX)"
# Kept when a check fails (logs, screenshots, bus records, the programs' stores), removed otherwise.
status=1
trap '[ "$status" -eq 0 ] && rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
for f in "$bin_dir"/*; do
    case "$(basename "$f")" in tst_* | *.mdb | *.mdb.*) ;; *) cp -r "$f" "$work/bin/" ;; esac
done
out="$work/out"
mkdir -p "$out"
# The check script and the accessibility helper are read from a copy that the session's user
# (sway runs as an unprivileged user) can read.
mkdir -p "$work/tests/desktops" "$work/tests/e2e"
cp "$here/desktop_check.py" "$work/tests/desktops/"
cp "$here/../e2e/atspi_ui.py" "$work/tests/e2e/"
# sway and its session run as the unprivileged user "desk", who must be able to write the copy.
if [ "$env_name" = sway ] && [ "$(id -u)" = 0 ]; then
    id desk >/dev/null 2>&1 || useradd -m -s /bin/bash desk
    chown -R desk "$work"
fi
status=0
"$here/desktop_session.sh" "$env_name" "$out" \
    /usr/bin/python3 "$work/tests/desktops/desktop_check.py" "$env_name" "$work/bin" || status=$?
if [ -n "${DESKTOP_KEEP:-}" ]; then
    mkdir -p "$DESKTOP_KEEP/$env_name" && cp -r "$out"/. "$DESKTOP_KEEP/$env_name/"
fi
if [ "$status" -ne 0 ]; then
    echo "--- desktop log (tail) ---"; tail -30 "$out/env.log" || true
    for p in Jury Curfew Timing; do
        [ -f "$out/$p.log" ] && { echo "--- $p ---"; tail -20 "$out/$p.log"; }
    done
    echo "kept for a look: $work (logs and screenshots in $out)"
fi
exit "$status"
