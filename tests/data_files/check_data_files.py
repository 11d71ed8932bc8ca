#!/usr/bin/env python3
"""Checks the data files laid beside the programs.

  check_data_files.py clips  BIN_DIR   every clip the programs play: present under its exact
                                       name, 16-bit PCM mono WAV, audible, not clipped, and (for
                                       spoken words) short and without lead-in silence
  check_data_files.py manual BIN_DIR   the manual (self-contained, table of contents that
                                       resolves), the icons and the desktop entries
"""
import array
import os
import re
import struct
import sys
import wave

JURY = (["max.wav", "min.wav", "avg.wav", "fri.wav", "add.wav", "sum.wav"]
        + [f"{d}.wav" for d in range(10)]
        + ["10.wav", "100.wav", "1000.wav", "10000.wav", "point.wav", "minus.wav", "scope.wav"])
CURFEW = ([f"{h:03d}.wav" for h in range(24)]
          + ["叮咚.wav", "现在时间.wav"] + [f"{n}.wav" for n in range(11)]
          + ["POINT.WAV", "SCOPE.WAV", "Second.WAV", "already3.wav", "Advance3.wav"])
TIMING = [f"{kind}{n}.wav" for n in (1, 2, 3) for kind in ("half", "advance", "already")]

# Single spoken words: joined one after another into numbers, so they must be short and start
# at once.
WORDS = ([f"{d}.wav" for d in range(10)]
         + ["10.wav", "100.wav", "1000.wav", "10000.wav", "point.wav", "minus.wav", "scope.wav",
            "POINT.WAV", "SCOPE.WAV", "Second.WAV"])

# Jury and Curfew wait for a clip with a 16-bit millisecond count.
LONGEST_CLIP_SECONDS = 32.767
# An hour chime holds the whole of Curfew while it sounds: twelve strokes within 8 s.
HOUR_CHIMES = [f"{h:03d}.wav" for h in range(24)]
LONGEST_HOUR_CHIME_SECONDS = 8.0


def read_clip(path):
    with wave.open(path, "rb") as w:
        params = w.getparams()
        frames = w.readframes(params.nframes)
    return params, frames


def check_clip(path, name, failures):
    try:
        params, frames = read_clip(path)
    except (wave.Error, EOFError, OSError) as e:
        failures.append(f"{name}: not a readable PCM WAV file ({e})")
        return None
    if params.comptype != "NONE" or params.sampwidth != 2:
        failures.append(f"{name}: not 16-bit PCM (sample width {params.sampwidth} bytes)")
        return None
    if params.nchannels != 1:
        failures.append(f"{name}: {params.nchannels} channels, expected mono")
    if params.framerate < 8000:
        failures.append(f"{name}: sample rate {params.framerate} Hz")
    samples = array.array("h")
    samples.frombytes(frames)
    if sys.byteorder == "big":
        samples.byteswap()
    if not samples:
        failures.append(f"{name}: no samples")
        return None
    seconds = params.nframes / params.framerate
    peak = max(abs(s) for s in samples) / 32768.0
    if peak < 0.1:
        failures.append(f"{name}: peak {peak:.3f} of full scale, too quiet or silent")
    if peak >= 0.99:
        failures.append(f"{name}: peak {peak:.3f}, clipped")
    if seconds > LONGEST_CLIP_SECONDS:
        failures.append(f"{name}: {seconds:.2f} s, longer than a clip wait can hold")
    if name in HOUR_CHIMES and seconds > LONGEST_HOUR_CHIME_SECONDS:
        failures.append(f"{name}: hour chime lasts {seconds:.2f} s")
    if name in WORDS:
        if seconds >= 1.5:
            failures.append(f"{name}: spoken word lasts {seconds:.2f} s")
        threshold = 0.05 * 32768
        first = next((i for i, s in enumerate(samples) if abs(s) >= threshold), len(samples))
        lead = first / params.framerate
        if lead > 0.1:
            failures.append(f"{name}: {lead:.2f} s of silence before the word")
    return seconds


def check_clips(bin_dir):
    failures = []
    names = sorted(set(JURY + CURFEW + TIMING))
    present = set(os.listdir(bin_dir))
    for name in names:
        if name not in present:  # exact, case-sensitive name
            failures.append(f"{name}: missing in {bin_dir}")
            continue
        seconds = check_clip(os.path.join(bin_dir, name), name, failures)
        if seconds is not None:
            print(f"{name:16s} {seconds:7.3f} s")
    # The hour chimes strike the hour on a twelve-hour dial: two hours may share a chime only
    # when they are twelve hours apart.
    chimes = {}
    for h in range(24):
        path = os.path.join(bin_dir, f"{h:03d}.wav")
        if os.path.exists(path):
            with open(path, "rb") as f:
                chimes.setdefault(f.read(), []).append(h)
    for hours in chimes.values():
        if len({h % 12 for h in hours}) > 1:
            same = ", ".join(f"{h:03d}.wav" for h in hours)
            failures.append(f"hour chimes {same} sound the same")
    return failures, len(names)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_manual(bin_dir):
    failures = []
    checks = 0
    manual = os.path.join(bin_dir, "晷衡系统使用说明书.html")
    checks += 1
    try:
        with open(manual, "rb") as f:
            text = f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        failures.append(f"manual: cannot be read as UTF-8 ({e})")
        text = ""
    if text:
        if not re.search(r'<meta\s+charset="utf-8"', text, re.I):
            failures.append("manual: no UTF-8 charset declaration")
        ids = set(re.findall(r'\sid="([^"]+)"', text))
        for target in re.findall(r'href="#([^"]*)"', text):
            if target not in ids:
                failures.append(f"manual: link to #{target} has no target")
        if len(re.findall(r'href="#', text)) < 10:
            failures.append("manual: the table of contents is missing")
        for attr, value in re.findall(r'\s(src|href)="([^"#][^"]*)"', text):
            failures.append(f"manual: external resource {attr}=\"{value}\"")
        if re.search(r"url\(\s*['\"]?(?!#|data:)", text) or "@import" in text:
            failures.append("manual: style sheet loads an external resource")
        for title in ("晷衡系统━━现场评审系统 5.1", "晷衡定时任务系统 5.1", "晷衡系统—会议报时系统 5.0"):
            if title not in text:
                failures.append(f"manual: does not name the window \"{title}\"")

    for name in ("jury.png", "curfew.png", "timing.png", "timing-emblem.png"):
        checks += 1
        path = os.path.join(bin_dir, "icons", name)
        size = png_size(path) if os.path.exists(path) else None
        if size is None:
            failures.append(f"icons/{name}: missing or not a PNG")
        elif name != "timing-emblem.png" and size != (64, 64):
            failures.append(f"icons/{name}: {size[0]}x{size[1]}, expected 64x64")

    titles = {"jury": ("Jury", "晷衡现场评审系统"), "curfew": ("Curfew", "晷衡定时任务系统"),
              "timing": ("Timing", "晷衡会议报时系统")}
    for base, (program, title) in titles.items():
        checks += 1
        path = os.path.join(bin_dir, base + ".desktop")
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError as e:
            failures.append(f"{base}.desktop: {e}")
            continue
        if not lines or lines[0] != "[Desktop Entry]":
            failures.append(f"{base}.desktop: does not start with [Desktop Entry]")
        for wanted in (f"Exec={program}", f"Name[zh_CN]={title}", "Type=Application"):
            if wanted not in lines:
                failures.append(f"{base}.desktop: no line {wanted}")
    return failures, checks


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("clips", "manual"):
        print(__doc__)
        return 2
    mode, bin_dir = sys.argv[1], sys.argv[2]
    failures, checked = (check_clips if mode == "clips" else check_manual)(bin_dir)
    for f in failures:
        print("FAIL:", f)
    print(f"checked {checked} files, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
