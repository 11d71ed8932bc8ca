#!/usr/bin/env bash
# Builds the Debian package of the suite: build/guiheng_<version>_<arch>.deb.
# Install it with: sudo apt install ./build/guiheng_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
suite_install_missing run

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
cpack -G DEB
ls -l "$PWD"/guiheng_*.deb
