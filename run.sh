#!/usr/bin/env bash
# Builds one program of the suite and starts it: ./run.sh jury|curfew|timing
# Installs missing Debian packages first (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"

usage="用法 / usage: ./run.sh jury|curfew|timing"
if [ $# -ne 1 ]; then
    echo "$usage" >&2
    exit 2
fi
case "$1" in
    jury) program=Jury ;;
    curfew) program=Curfew ;;
    timing) program=Timing ;;
    *)
        echo "未知的程序：$1（可选 jury、curfew、timing） / Unknown program: $1 (choose jury, curfew or timing)" >&2
        exit 2
        ;;
esac

source tools/deps.sh
suite_install_missing run

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$program" suite_data
exec "$BUILD_DIR/bin/$program"
