#!/usr/bin/env bash
# Generates every voice and sound clip that the three programs play, into data/ (or the folder
# given as the first argument); with "hourly" as the second argument only the hourly chimes. The clips are committed, so building and running need neither
# espeak-ng nor sox; run this again only to change a clip.
#
# Voice: espeak-ng's Mandarin voice, fed with tone-numbered pinyin (the Debian voice data has no
# full character dictionary, pinyin gives the right syllables and tones). Sound: sox synth.
# Every clip: 22050 Hz, 16-bit signed PCM, mono, no leading or trailing silence for speech,
# short fades against clicks, peak well below full scale.
#
# Needs: espeak-ng, sox (Debian packages espeak-ng, sox).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/data}"
RATE=22050
VOICE=cmn-latn-pinyin

tools=(espeak-ng sox)
[ "${2:-all}" = "hourly" ] && tools=(sox)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "make-clips: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
mkdir -p "$OUT"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# Intermediate files are 32-bit float so that mixing never clips; -R keeps runs repeatable.
FLOAT=(-R -r "$RATE" -c 1 -e floating-point -b 32)
PCM16=(-r "$RATE" -c 1 -e signed-integer -b 16)

# ---------------------------------------------------------------------------------------------
# Speech
# ---------------------------------------------------------------------------------------------

# say FILE PINYIN [SPEED] [PITCH]
# Speaks the pinyin, removes silence at both ends, takes off DC and rumble, normalises the peak to
# -2 dBFS and adds 10 ms / 30 ms fades plus a little padding, so that clips played one after
# another join smoothly.
say() {
    local file="$1" text="$2" speed="${3:-150}" pitch="${4:-42}"
    espeak-ng -v "$VOICE" -s "$speed" -p "$pitch" -w "$TMP/raw.wav" "$text"
    sox -R "$TMP/raw.wav" "${FLOAT[@]}" "$TMP/trim.wav" \
        gain -n -6 highpass 70 \
        silence 1 0.004 0.4% reverse silence 1 0.004 0.4% reverse
    sox -R "$TMP/trim.wav" -D "${PCM16[@]}" "$OUT/$file" \
        gain -n -2 fade q 0.01 reverse fade q 0.03 reverse pad 0.02 0.04
}

# ---------------------------------------------------------------------------------------------
# Tones
# ---------------------------------------------------------------------------------------------

# note OUT FREQ ONSET GAIN PARTIALS...
# One struck note: a sum of sine partials "ratio:amplitude:tau", each with a 6 ms soft attack and
# an exponential decay of time constant tau seconds (sox's logarithmic fade falls by about 100 dB
# over its length, so the length is 11.5 tau). The note starts ONSET seconds into the file.
note() {
    local out="$1" freq="$2" onset="$3" gain="$4"
    shift 4
    local inputs=() i=0 p ratio amp tau len
    for p in "$@"; do
        IFS=: read -r ratio amp tau <<<"$p"
        len=$(awk -v t="$tau" 'BEGIN { printf "%.3f", 11.5 * t }')
        sox -n "${FLOAT[@]}" "$TMP/p$i.wav" \
            synth "$len" sine "$(awk -v f="$freq" -v r="$ratio" 'BEGIN { printf "%.3f", f * r }')" \
            fade q 0.006 fade l 0 "$len" "$len" vol "$amp"
        inputs+=("$TMP/p$i.wav")
        i=$((i + 1))
    done
    if [ "$i" -eq 1 ]; then
        sox "$TMP/p0.wav" "${FLOAT[@]}" "$out" vol "$gain" pad "$onset"
    else
        sox -m "${inputs[@]}" "${FLOAT[@]}" "$out" vol "$gain" pad "$onset"
    fi
}

# mix OUT INPUT... : mixes files of any length (sox scales each by 1/N, which leaves headroom;
# every clip is normalised at the end).
mix() {
    local out="$1"
    shift
    if [ "$#" -eq 1 ]; then
        cp "$1" "$out"
        return
    fi
    sox -m "$@" "${FLOAT[@]}" "$out"
}

# finish IN FILE PEAK_DB [REVERB] [FADE_OUT]
# Adds a gentle room (optional), normalises the peak, cuts the inaudible end of the ring-out (below
# -50 dBFS), fades out over the last FADE_OUT seconds (default 60 ms) and writes 16-bit PCM.
finish() {
    local in="$1" file="$2" peak="$3" room="${4:-}" fadeout="${5:-0.06}"
    if [ -n "$room" ]; then
        sox "$in" "${FLOAT[@]}" "$TMP/room.wav" gain -n -6 pad 0 0.6 reverb $room
    else
        cp "$in" "$TMP/room.wav"
    fi
    sox -R "$TMP/room.wav" -D "${PCM16[@]}" "$OUT/$file" \
        gain -n -6 highpass 40 gain -n "$peak" fade q 0.004 \
        reverse silence 1 0.005 -50d fade h "$fadeout" reverse
}

# Equal-tempered frequencies used below.
declare -A HZ=(
    [E3]=164.81 [G3]=196.00 [B3]=246.94 [C4]=261.63 [D4]=293.66 [E4]=329.63 [F4]=349.23
    [Fs4]=369.99 [G4]=392.00 [Gs4]=415.30 [A4]=440.00 [B4]=493.88 [C5]=523.25 [D5]=587.33
    [E5]=659.26 [F5]=698.46 [G5]=783.99 [A5]=880.00 [B5]=987.77 [C6]=1046.50
)

# Timbres (partials ratio:amplitude:tau).
# Tower bell: hum, prime with a slow beat, minor-third tierce, quint, nominal and upper partials.
BELL=(0.5:0.30:1.6 1:1.0:1.2 1.003:0.35:1.2 1.2:0.32:0.7 1.5:0.18:0.6 2:0.45:0.5 2.5:0.10:0.32
      3:0.08:0.26 4.2:0.04:0.18)
# Deep hour bell: longer hum, softer upper partials.
HOURBELL=(0.5:0.45:1.5 1:1.0:1.1 1.004:0.35:1.1 1.2:0.28:0.8 1.5:0.14:0.6 2:0.35:0.5 3:0.05:0.3)
# Vibraphone-like door chime.
CHIME=(1:1.0:0.55 1.002:0.25:0.55 4:0.18:0.12 10:0.03:0.05)
# Soft mallet (marimba / music box) for the melodies.
MALLET=(1:1.0:0.40 2:0.12:0.15 3:0.05:0.10 4:0.10:0.06)

# melody OUT TIMBRE-NAME GAIN "NOTE:ONSET[:VELOCITY]"...
melody() {
    local out="$1" timbre="$2" gain="$3"
    shift 3
    local -n parts="$timbre"
    local files=() n=0 item name onset vel
    for item in "$@"; do
        IFS=: read -r name onset vel <<<"$item"
        vel="${vel:-1}"
        note "$TMP/m$n.wav" "${HZ[$name]}" "$onset" "$(awk -v g="$gain" -v v="$vel" 'BEGIN { print g * v }')" "${parts[@]}"
        files+=("$TMP/m$n.wav")
        n=$((n + 1))
    done
    mix "$out" "${files[@]}"
}

# Hourly chime: a short four-note bell phrase, then the hour struck on a deep bell (1 to 12
# strokes, twelve-hour count: 000 and 012 strike twelve, 013 strikes one). A chime holds the whole
# program while it sounds, so even twelve strokes stay within 8 seconds; the strokes follow each
# other closely but each is struck anew and clearly heard.
make_hourly() {
    melody "$TMP/phrase.wav" BELL 1 Gs4:0:1 Fs4:0.3:0.9 E4:0.6:0.9 B3:0.9:1
    note "$TMP/stroke.wav" "${HZ[E3]}" 0 1 "${HOURBELL[@]}"
    local h strokes parts s onset last_end
    for h in $(seq 0 23); do
        strokes=$((h % 12))
        [ "$strokes" -eq 0 ] && strokes=12
        parts=("$TMP/phrase.wav")
        for s in $(seq 0 $((strokes - 1))); do
            onset=$(awk -v s="$s" 'BEGIN { printf "%.2f", 1.5 + 0.42 * s }')
            sox "$TMP/stroke.wav" "${FLOAT[@]}" "$TMP/s$s.wav" vol 0.9 pad "$onset"
            parts+=("$TMP/s$s.wav")
        done
        mix "$TMP/hour.wav" "${parts[@]}"
        # Let the last stroke ring out for 1 s, fading over its last 0.8 s.
        last_end=$(awk -v n="$strokes" 'BEGIN { printf "%.2f", 1.5 + 0.42 * (n - 1) + 1.0 }')
        sox "$TMP/hour.wav" "${FLOAT[@]}" "$TMP/hour-cut.wav" trim 0 "$last_end"
        finish "$TMP/hour-cut.wav" "$(printf '%03d.wav' "$h")" -4 "25 60 50" 0.8
    done
}

# Only the hourly chimes: tools/make-clips.sh <folder> hourly
if [ "${2:-all}" = "hourly" ]; then
    make_hourly
    echo "make-clips: hourly chimes written to $OUT"
    exit 0
fi

# ---------------------------------------------------------------------------------------------
# Jury: spoken score report
# ---------------------------------------------------------------------------------------------
say max.wav "qu4 diao4 yi2 ge4 zui4 gao1 fen1" 185   # 去掉一个最高分
say min.wav "qu4 diao4 yi2 ge4 zui4 di1 fen1" 185    # 去掉一个最低分
say avg.wav "ben3 ci4 ji4 suan4 ping2 jun1 fen1" 185 # 本次计算平均分
say fri.wav "jia1 shang4 qian2 ci4 chu1 shen3 fen1" 185 # 加上前次初审分
say add.wav "jia1 shang4 xiang4 mu4 fu4 jia1 fen1" 185  # 加上项目附加分
say sum.wav "ben3 xiang4 mu4 zui4 zhong1 de2 fen1" 185  # 本项目最终得分

# Numbers, shared by Jury (digits of a score) and Curfew (time, task numbers 1-6).
DIGITS=(ling2 yi1 er4 san1 si4 wu3 liu4 qi1 ba1 jiu3) # 零 一 二 三 四 五 六 七 八 九
for d in 0 1 2 3 4 5 6 7 8 9; do
    say "$d.wav" "${DIGITS[$d]}"
done
say 10.wav shi2      # 十
say 100.wav bai3     # 百
say 1000.wav qian1   # 千
say 10000.wav wan4   # 万
say point.wav dian3  # 点 (decimal point)
say minus.wav fu4    # 负
say scope.wav fen1   # 分 (points)

# ---------------------------------------------------------------------------------------------
# Curfew: spoken time and chimes
# ---------------------------------------------------------------------------------------------
say "现在时间.wav" "xian4 zai4 shi2 jian1" 160
say POINT.WAV dian3   # 点 (after the hours)
say SCOPE.WAV fen1    # 分 (after the minutes)
say Second.WAV miao3  # 秒

# 叮咚: two chime notes, a major third apart.
melody "$TMP/dingdong.wav" CHIME 1 E5:0:1 C5:0.42:0.9
finish "$TMP/dingdong.wav" "叮咚.wav" -5 "20 60 40"

make_hourly

# ---------------------------------------------------------------------------------------------
# Timing: alarm bell (1), music (2) and voice (3) sets; Curfew's reminder clips come from set 3
# ---------------------------------------------------------------------------------------------

# ring OUT SECONDS: an electric bell ringing for SECONDS, hammer at 17 strokes per second, with a
# soft start and a quarter-second dying away.
ring() {
    local out="$1" secs="$2"
    sox -n "${FLOAT[@]}" "$TMP/r1.wav" synth "$secs" sine 1250 vol 1.0
    sox -n "${FLOAT[@]}" "$TMP/r2.wav" synth "$secs" sine 1254 vol 0.5
    sox -n "${FLOAT[@]}" "$TMP/r3.wav" synth "$secs" sine 3420 vol 0.18
    sox -n "${FLOAT[@]}" "$TMP/r4.wav" synth "$secs" sine 625 vol 0.25
    sox -m "$TMP/r1.wav" "$TMP/r2.wav" "$TMP/r3.wav" "$TMP/r4.wav" \
        "${FLOAT[@]}" "$out" tremolo 17 85 fade q 0.03 "$secs" 0.25
}

# bursts OUT "SECONDS:GAP" ... : ringing bursts one after another.
bursts() {
    local out="$1"
    shift
    local files=() n=0 t=0 item secs gap
    for item in "$@"; do
        IFS=: read -r secs gap <<<"$item"
        ring "$TMP/b$n.raw.wav" "$secs"
        sox "$TMP/b$n.raw.wav" "${FLOAT[@]}" "$TMP/b$n.wav" pad "$t"
        files+=("$TMP/b$n.wav")
        t=$(awk -v t="$t" -v s="$secs" -v g="$gap" 'BEGIN { print t + s + g }')
        n=$((n + 1))
    done
    mix "$out" "${files[@]}"
}

bursts "$TMP/half1.wav" 0.8:0
finish "$TMP/half1.wav" half1.wav -6 "15 70 30"
bursts "$TMP/advance1.wav" 0.7:0.35 0.7:0
finish "$TMP/advance1.wav" advance1.wav -6 "15 70 30"
bursts "$TMP/already1.wav" 1.0:0.35 1.0:0.35 1.4:0
finish "$TMP/already1.wav" already1.wav -5 "15 70 30"

# Music: short melodies on a soft mallet.
melody "$TMP/half2.wav" MALLET 1 \
    G4:0:0.8 C5:0.22:0.85 E5:0.44:0.9 G5:0.66:1 E5:1.10:0.7 G5:1.32:0.9 C6:1.54:1 \
    C5:1.54:0.5 E5:1.54:0.5
finish "$TMP/half2.wav" half2.wav -5 "30 50 60"

melody "$TMP/advance2.wav" MALLET 1 \
    E5:0:0.9 D5:0.3:0.8 C5:0.6:0.8 D5:0.9:0.8 E5:1.2:0.9 E5:1.5:0.8 E5:1.8:0.9 \
    D5:2.4:0.8 E5:2.7:0.8 G5:3.0:1 C5:3.0:0.45 E5:3.0:0.4
finish "$TMP/advance2.wav" advance2.wav -5 "30 50 60"

melody "$TMP/already2.wav" MALLET 1 \
    G5:0:0.9 E5:0.3:0.8 C5:0.6:0.8 E5:0.9:0.8 G5:1.2:0.9 C6:1.5:1 B5:1.95:0.8 \
    G5:2.25:0.8 D5:2.55:0.8 F5:2.85:0.8 B4:2.85:0.4 \
    C5:3.3:1 E5:3.3:0.7 G5:3.3:0.7 C6:3.3:0.8 C4:3.3:0.5
finish "$TMP/already2.wav" already2.wav -4 "35 50 70"

# Voice.
say half3.wav "shi2 jian1 yi3 guo4 ban4" 155     # 时间已过半
say advance3.wav "shi2 jian1 kuai4 dao4 le5" 155 # 时间快到了
say already3.wav "shi2 jian1 dao4" 150           # 时间到
# Curfew's default reminder music is the voice set's advance clip; on a file system that tells
# letter case apart it needs its own file of the same sound.
cp "$OUT/advance3.wav" "$OUT/Advance3.wav"

echo "make-clips: clips written to $OUT"
