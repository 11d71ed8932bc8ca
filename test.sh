#!/usr/bin/env bash
# Builds the suite and runs every test. Installs missing Debian packages first (needs root or sudo).
# ./test.sh --sanitize builds into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the suite there. Other arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
suite_install_missing test

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
fi

if [ -n "$sanitize" ]; then
    BUILD_DIR="${BUILD_DIR:-build-sanitize}"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON
    # Every report ends the program with an error; leaks inside system libraries are listed in
    # the suppressions file with the reason.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    # The sanitized programs run two to three times slower: the end-to-end and desktop tests'
    # limits grow with them.
    export E2E_TIMEOUT_SCALE="${E2E_TIMEOUT_SCALE:-2}"
else
    BUILD_DIR="${BUILD_DIR:-build}"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
