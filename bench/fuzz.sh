#!/usr/bin/env bash
# Builds the libFuzzer targets of the workbook readers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS on a working copy of its seed corpus.
#   bench/fuzz.sh SECONDS [TARGET...]     targets: xls xlsx ods csv xml (default: all five; xml
#   is the plain XML scanner of the .xlsx reader, checked against QXmlStreamReader)
# Inputs that make a target fail are left in build-fuzz/artifacts/; copy them to
# tests/data/conversion/fuzz/ (named <format>-...) so that every build replays them. The run fails
# when a target fails. FUZZ_JOBS (default 1) worker processes run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: bench/fuzz.sh SECONDS [xls|xlsx|ods|csv|xml ...]}"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xls xlsx ods csv xml)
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
    rm -rf "$corpus"
    mkdir -p "$corpus"
    # Seeds: the fixtures of this format and the inputs that once made a reader fail (not the
    # merely slow ones, which would take a short run's whole time).
    find tests/data/conversion -maxdepth 1 -type f -iname "*.$t" -exec cp {} "$corpus/" \;
    find tests/data/conversion/real -type f -iname "*.$t" -exec cp {} "$corpus/" \;
    find tests/data/conversion/fuzz -type f -name "$t-*" ! -name "*-slow-*" -exec cp {} "$corpus/" \;
    echo "== fuzz_$t for ${seconds}s"
    log="$build/artifacts/$t.log"
    find "$build/artifacts" -name "$t-*" | sort >"$build/artifacts/$t.before"
    # Worker processes that are restarted after a failure, so a run goes on to its end and
    # collects every failing input. Leak checking is off: Qt keeps some allocations for the life
    # of the process.
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$t" -fork="${FUZZ_JOBS:-1}" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/artifacts/$t-" "$corpus" >"$log" 2>&1 || true
    # The last status line: executions, coverage, corpus size and failures found.
    { grep -E "^#[0-9]+: cov:" "$log" || true; } | tail -1 | sed 's/^/   /'
    # Each new failing input is run again alone to see where it fails.
    failures=0
    while read -r artifact; do
        [ -n "$artifact" ] || continue
        where=$(ASAN_OPTIONS=detect_leaks=0 timeout 120 "$build/fuzz/fuzz_$t" "$artifact" 2>&1 |
            grep -E "^ +#[0-9]+ " | grep -E "jury/conversion|tests/jury" | head -1 || true)
        failures=$((failures + 1))
        echo "   FAILURE: $artifact"
        echo "      $where"
    done < <(find "$build/artifacts" -name "$t-*" ! -name "*.log" ! -name "*.before" | sort |
        comm -13 "$build/artifacts/$t.before" -)
    if [ "$failures" -gt 0 ]; then
        echo "   FAILED: $failures failing input(s)"
        status=1
    else
        echo "   no failure"
    fi
done
exit $status
