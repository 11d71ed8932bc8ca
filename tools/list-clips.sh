#!/usr/bin/env bash
# Lists every clip of a folder (data/ by default) with its duration, format and peak level, and
# flags a clip that is silent, clipped or not 16-bit mono PCM. Needs sox.
set -euo pipefail

DIR="${1:-$(cd "$(dirname "$0")/.." && pwd)/data}"
bad=0
printf '%-16s %9s %7s %6s %s\n' "file" "seconds" "Hz" "peak" "note"
while IFS= read -r -d '' f; do
    name="$(basename "$f")"
    secs="$(sox --i -D "$f")"
    rate="$(sox --i -r "$f")"
    bits="$(sox --i -b "$f")"
    chans="$(sox --i -c "$f")"
    enc="$(sox --i -e "$f")"
    peak="$(sox "$f" -n stat 2>&1 | awk '/Maximum amplitude/ { max = $3 } /Minimum amplitude/ { min = -$3 }
        END { printf "%.3f", (max > min ? max : min) }')"
    note=""
    [ "$bits" = 16 ] && [ "$chans" = 1 ] && [ "$enc" = "Signed Integer PCM" ] || note+=" format:$bits-bit/$chans-ch/$enc"
    awk -v p="$peak" 'BEGIN { exit !(p < 0.05) }' && note+=" SILENT"
    awk -v p="$peak" 'BEGIN { exit !(p >= 0.99) }' && note+=" CLIPPED"
    [ -n "$note" ] && bad=1
    printf '%-16s %9.3f %7s %6s%s\n' "$name" "$secs" "$rate" "$peak" "$note"
done < <(find "$DIR" -maxdepth 1 -type f -iname '*.wav' -print0 | LC_ALL=C sort -z)
exit "$bad"
