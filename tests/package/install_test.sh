#!/usr/bin/env bash
# Installs the Debian package built from the build tree the way a user does,
# `apt-get install ./guiheng_*.deb`, into a throw-away Debian 12 root that has nothing else, and
# runs each program's main work from the installed copy, chrooted into that root: its libraries,
# fonts and Qt plugins are only those the package's dependencies brought in. This machine's own
# package state is never touched.
# The bare root and the packages downloaded into it are kept under <build folder>/package-root
# between runs; the first run downloads them from the Debian registry (a few minutes).
# Usage: install_test.sh <build folder> <source folder>
set -uo pipefail
build="$1"
source_dir="$2"

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing into a root needs root"
for tool in cpack mmdebstrap unshare chroot Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# Everything this test mounts lives in a mount namespace of its own and goes with it.
if [ -z "${INSTALL_TEST_IN_NAMESPACE:-}" ]; then
    exec env INSTALL_TEST_IN_NAMESPACE=1 unshare --mount --propagation private \
        bash "$0" "$@"
fi

failures=0
check() {  # check <description> <command...>
    local what="$1"
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

cache="$build/package-root"
mkdir -p "$cache/archives/partial"
work="$(mktemp -d /tmp/guiheng-install.XXXXXX)"
root="$work/root"
cleanup() {
    # The root's mounts first, so that removing the root removes only the root.
    umount "$root/var/cache/apt/archives" 2>/dev/null
    umount -R "$root/proc" 2>/dev/null
    if ! mountpoint -q "$root/var/cache/apt/archives" && ! mountpoint -q "$root/proc"; then
        rm -rf "$work"
    else
        echo "left $work: something is still mounted in it" >&2
    fi
}
trap cleanup EXIT

started=$SECONDS
# --- the package -------------------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL building the package"
    exit 1
fi
deb="$(ls "$work"/out/guiheng_*.deb)"
echo "package: $(basename "$deb")"

# --- a bare Debian 12 root, made once --------------------------------------------------------
# From the Debian sources this machine uses, where it has them in the one-file form; else
# mmdebstrap's own default.
base="$cache/debian-12-apt.tar"
if [ ! -s "$base" ]; then
    sources=()
    [ -f /etc/apt/sources.list.d/debian.sources ] && sources=(/etc/apt/sources.list.d/debian.sources)
    echo "making the bare root (once; kept in $base)"
    if ! mmdebstrap --variant=apt --format=tar --skip=output/mknod bookworm "$base.part" "${sources[@]}" \
        >"$work/mmdebstrap.log" 2>&1; then
        tail -30 "$work/mmdebstrap.log"
        rm -f "$base.part"
        echo "FAIL making a bare Debian 12 root with mmdebstrap"
        exit 1
    fi
    mv "$base.part" "$base"
fi
mkdir "$root"
if ! tar -C "$root" -xf "$base"; then
    echo "FAIL unpacking the bare root $base (removed: the next run makes it anew)"
    rm -f "$base"
    exit 1
fi
echo "bare root ready after $((SECONDS - started)) s"

# --- apt-get install ./guiheng_*.deb ---------------------------------------------------------
# Nothing installed into the root may start a service on this machine.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
cp "$deb" "$root/root/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
if ! in_root apt-get update -q >"$work/apt.log" 2>&1 ||
    ! in_root /bin/sh -c "cd /root && apt-get install -y -q ./$(basename "$deb")" \
        >>"$work/apt.log" 2>&1; then
    tail -40 "$work/apt.log"
    echo "FAIL apt-get install ./$(basename "$deb") in a bare Debian 12 root"
    exit 1
fi
grep -E '^(Need to get|After this operation|[0-9]+ upgraded)' "$work/apt.log"
umount "$root/var/cache/apt/archives"
umount "$root/proc"
echo "installed after $((SECONDS - started)) s"

package="$(dpkg-deb -f "$deb" Package)"
installed() { [ "$(chroot "$root" dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ]; }
check "dpkg knows $package as installed" installed
programs=()
for p in Jury Curfew Timing; do
    [ -x "$root/opt/guiheng/$p" ] && programs+=("$p")
done
check "the package installed the programs" [ "${#programs[@]}" -gt 0 ]
mapfile -t executables <"$build/packaging/program-executables.txt"
for e in "${executables[@]}"; do
    missing="$(chroot "$root" ldd "/opt/guiheng/$e" 2>&1 | grep 'not found')"
    check "every library $e needs is installed with it${missing:+: $missing}" [ -z "$missing" ]
done
for p in "${programs[@]}"; do
    check "guiheng-${p,,} is on the installed system's PATH" \
        chroot "$root" /bin/sh -c "command -v guiheng-${p,,} >/dev/null"
done

# --- each program's main work, installed -----------------------------------------------------
# The end-to-end scripts run outside the root under a private X server, session bus and
# accessibility bus; the program they start runs inside it from its launcher in /usr/bin.
source "$(dirname "$0")/main_work.sh"
main_work "$build" /opt/guiheng "$root" " (installed)"
echo "done after $((SECONDS - started)) s"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed package checks passed"
