#!/usr/bin/env python3
"""Draws the program icons and Timing's emblem as SVG under data/icons/ and renders them to PNG.

The motif is the sundial (晷) of the brand: a round equatorial dial with hour marks, its central
pin and the pin's shadow. Each program icon carries a badge of its own: a star for Jury (scores),
a crescent moon for Curfew (the evening schedule), an hourglass for Timing (the meeting timer).

The PNG files are committed; rendering needs rsvg-convert (Debian package librsvg2-bin) and, for
the emblem's characters, fonts-noto-cjk.
"""
import math
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "icons")

BRANCHES = "午未申酉戌亥子丑寅卯辰巳"  # clockwise from the top: noon at the top


def polar(cx, cy, r, deg):
    """Point at angle deg, measured clockwise from the top."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def dial(cx, cy, r, ticks=12, shadow_deg=-62.0, with_branches=False):
    parts = [
        f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#stone)" stroke="#5c3d14" '
        f'stroke-width="{r * 0.07:.2f}"/>',
        f'<circle cx="{cx}" cy="{cy}" r="{r * 0.76:.2f}" fill="none" stroke="#8a6630" '
        f'stroke-width="{r * 0.035:.2f}"/>',
    ]
    for i in range(ticks):
        deg = i * 360.0 / ticks
        inner = r * (0.76 if with_branches else 0.74)
        outer = r * (0.86 if with_branches else 0.9)
        x1, y1 = polar(cx, cy, inner, deg)
        x2, y2 = polar(cx, cy, outer, deg)
        width = r * (0.05 if i % 3 == 0 else 0.03)
        parts.append(f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}" '
                     f'stroke="#4a3010" stroke-width="{width:.2f}" stroke-linecap="round"/>')
    if with_branches:
        for i, ch in enumerate(BRANCHES):
            deg = i * 30.0 + 15.0
            x, y = polar(cx, cy, r * 0.81, deg)
            parts.append(
                f'<text x="{x:.2f}" y="{y:.2f}" font-family="Noto Serif CJK SC" '
                f'font-weight="bold" font-size="{r * 0.15:.2f}" fill="#3b2508" '
                f'text-anchor="middle" dominant-baseline="central">{ch}</text>')
    # Shadow of the pin: a tapering wedge from the centre towards the afternoon marks.
    tip = polar(cx, cy, r * 0.7, shadow_deg)
    side1 = polar(cx, cy, r * 0.07, shadow_deg + 90)
    side2 = polar(cx, cy, r * 0.07, shadow_deg - 90)
    parts.append(f'<polygon points="{side1[0]:.2f},{side1[1]:.2f} {tip[0]:.2f},{tip[1]:.2f} '
                 f'{side2[0]:.2f},{side2[1]:.2f}" fill="#2a1a05" fill-opacity="0.55"/>')
    parts.append(f'<circle cx="{cx}" cy="{cy}" r="{r * 0.1:.2f}" fill="url(#bronze)" '
                 f'stroke="#2a1a05" stroke-width="{r * 0.03:.2f}"/>')
    return "\n".join(parts)


DEFS = """<defs>
  <radialGradient id="stone" cx="40%" cy="35%" r="70%">
    <stop offset="0" stop-color="#fbf1d6"/>
    <stop offset="0.7" stop-color="#e2c98f"/>
    <stop offset="1" stop-color="#b8934f"/>
  </radialGradient>
  <radialGradient id="bronze" cx="35%" cy="35%" r="70%">
    <stop offset="0" stop-color="#f0c060"/>
    <stop offset="1" stop-color="#7a4e10"/>
  </radialGradient>
</defs>"""


def badge(kind):
    cx, cy, r = 47.5, 47.5, 14.5
    colours = {"jury": "#c62828", "curfew": "#1e3d7a", "timing": "#00796b"}
    out = [f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{colours[kind]}" stroke="#ffffff" '
           f'stroke-width="2.2"/>']
    if kind == "jury":
        pts = []
        for i in range(10):
            rr = 9.5 if i % 2 == 0 else 4.0
            x, y = polar(cx, cy + 0.8, rr, i * 36.0)
            pts.append(f"{x:.2f},{y:.2f}")
        out.append(f'<polygon points="{" ".join(pts)}" fill="#ffd54f" stroke="#fff3c4" '
                   f'stroke-width="0.8" stroke-linejoin="round"/>')
    elif kind == "curfew":
        out.append(f'<circle cx="{cx - 1.5}" cy="{cy}" r="8.5" fill="#ffe082"/>')
        out.append(f'<circle cx="{cx + 2.5}" cy="{cy - 2.5}" r="7.5" fill="{colours[kind]}"/>')
        out.append(f'<circle cx="{cx + 6.5}" cy="{cy + 5.5}" r="1.1" fill="#ffe082"/>')
    else:
        x0, x1, y0, y1 = cx - 6.5, cx + 6.5, cy - 9.0, cy + 9.0
        out.append(f'<path d="M{x0},{y0} H{x1} L{cx + 1.2},{cy} L{x1},{y1} H{x0} '
                   f'L{cx - 1.2},{cy} Z" fill="#e0f2f1" stroke="#ffffff" stroke-width="1.2" '
                   f'stroke-linejoin="round"/>')
        out.append(f'<path d="M{cx - 4.2},{y1 - 0.6} L{cx},{cy + 3.5} L{cx + 4.2},{y1 - 0.6} Z" '
                   f'fill="#ffb300"/>')
        out.append(f'<path d="M{cx - 3.2},{y0 + 2.2} H{cx + 3.2} L{cx},{cy - 1.5} Z" '
                   f'fill="#ffb300"/>')
    return "\n".join(out)


def svg(size, body):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n{DEFS}\n{body}\n</svg>\n')


def write(name, text, px):
    svg_path = os.path.join(OUT, name + ".svg")
    png_path = os.path.join(OUT, name + ".png")
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(text)
    subprocess.run(["rsvg-convert", "-w", str(px), "-h", str(px), "-o", png_path, svg_path],
                   check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    for kind in ("jury", "curfew", "timing"):
        write(kind, svg(64, dial(28, 28, 26) + "\n" + badge(kind)), 64)
    write("timing-emblem", svg(128, dial(64, 64, 60, ticks=12, with_branches=True)), 128)
    print("make-icons: icons written to", OUT)


if __name__ == "__main__":
    main()
