#!/usr/bin/env bash
# Start-up time and resident memory of the programs beside the neutral reference, alternating
# in one run on the private X server and buses of bench_resident.sh:
#
#   bench/bench_startup.sh [ROUNDS] [BIN_DIR]          (defaults: 5, build/bin)
#   RESIDENT_PROGRAMS="Curfew resident_reference" bench/bench_startup.sh 7
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
STARTUP_ROUNDS="${1:-5}" exec "$here/bench_resident.sh" 0 "${2:-$here/../build/bin}"
