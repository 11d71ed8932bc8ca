#!/usr/bin/env bash
# Installs the Debian 12 packages the suite needs to build, run and test, when any is missing.
# Sourced by run.sh and test.sh; the first argument picks the set: "run" or "test".
set -euo pipefail

suite_packages() {
    local set="$1"
    local pkgs=(cmake ninja-build g++ pkg-config
        qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-translations-l10n
        libqt6sql6-sqlite libsqlite3-dev sqlite3
        libxlsxwriter-dev libzip-dev libxss-dev libxext-dev libxcb1-dev libpulse-dev
        qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
        libwayland-dev wayland-protocols plasma-wayland-protocols qt6-wayland
        fonts-noto-cjk xdg-utils dpkg-dev file)
    if [ "$set" = "test" ]; then
        pkgs+=(xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick
            pulseaudio pulseaudio-utils sox
            dbus dbus-x11 at-spi2-core python3-pyatspi python3-dbusmock python3-gi
            openbox wmctrl clang libclang-rt-14-dev lintian appstream desktop-file-utils
            poppler-utils python3-openpyxl python3-docx cups cups-client printer-driver-cups-pdf
            chromium chromium-driver python3-selenium
            xfwm4 xfce4-panel trayer weston mutter gnome-shell gnome-screenshot kwin-wayland
            sway grim libglib2.0-bin
            libreoffice-calc-nogui libreoffice-writer-nogui mmdebstrap gdb)
        # LibreOffice's Calc and Writer open the exported .xlsx and .docx (office_open); Calc
        # also makes the spreadsheet fixtures (tools/make_conversion_fixtures.sh) and is the
        # peer of bench/bench_conversion. mmdebstrap makes the throw-away Debian root that the
        # package is installed into (package_install). gdb shows the stacks of a program that
        # an end-to-end test finds stuck.
        # The reference readers of bench/corpus_check.py.
        pkgs+=(python3-xlrd python3-pandas python3-odf)
    fi
    printf '%s\n' "${pkgs[@]}"
}

suite_install_missing() {
    local set="$1" missing=()
    while read -r p; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done < <(suite_packages "$set")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then sudo="sudo"; else
            echo "Missing packages (run as root to install): ${missing[*]}" >&2
            return 1
        fi
    fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}
