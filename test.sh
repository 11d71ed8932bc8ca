#!/usr/bin/env bash
# Builds the suite and runs every test. Installs missing Debian packages first (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
suite_install_missing test

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
