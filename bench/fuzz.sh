#!/usr/bin/env bash
# Builds the libFuzzer targets of the workbook readers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS on a working copy of its seed corpus.
#   bench/fuzz.sh SECONDS [TARGET...]     targets: xls xlsx ods csv (default: all four)
# Inputs that make a target fail are left in build-fuzz/artifacts/; copy them to
# tests/data/conversion/fuzz/ so that every build replays them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: bench/fuzz.sh SECONDS [xls|xlsx|ods|csv ...]}"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xls xlsx ods csv)
build="${FUZZ_BUILD_DIR:-build-fuzz}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSUITE_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    # Seeds: the fixtures of this format and every input that once made a reader fail.
    find tests/data/conversion -maxdepth 1 -type f -iname "*.$t" -exec cp -n {} "$corpus/" \;
    find tests/data/conversion/fuzz -type f ! -name .keep -exec cp -n {} "$corpus/" \;
    echo "== fuzz_$t for ${seconds}s"
    log="$build/artifacts/$t.log"
    before=$(find "$build/artifacts" -name "$t-*" | wc -l)
    # One worker process that is restarted after a failure, so a run goes on to its end and
    # collects every failing input. Leak checking is off: Qt keeps some allocations for the life
    # of the process.
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/artifacts/$t-" "$corpus" >"$log" 2>&1 || true
    after=$(find "$build/artifacts" -name "$t-*" | wc -l)
    # The last status line: executions, coverage, corpus size and failures found.
    grep -E "^#[0-9]+: cov:" "$log" | tail -1 | sed 's/^/   /' || true
    # Failures by kind and place, counted.
    grep -E "^SUMMARY" "$log" | sed -E 's/0x[0-9a-f]{8,}//g; s/ \(BuildId: [0-9a-f]+\)//' |
        sort | uniq -c | sed 's/^/   /' || true
    if [ "$after" -gt "$before" ]; then
        echo "   $((after - before)) failing input(s) in $build/artifacts/$t-*"
        status=1
    else
        echo "   no failure"
    fi
done
exit $status
