#!/usr/bin/python3
"""End-to-end run of the meeting timer through the accessibility bus, driven like a screen reader
user: 开始计时, 暂停计时, 恢复计时, 中止计时 answered 是, checking the displays after each step.
Run by tests/e2e/run_e2e.sh, which gives it a private X server, session bus and accessibility bus
and the path of a copy of the program."""

import os
import re
import shutil
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import atspi_ui as ui  # noqa: E402

TIMING = sys.argv[1]


def find(app, role, name=None, pattern=None):
    """The first node of that role whose name is `name` or matches `pattern`, shown or not (the
    window starts minimised)."""
    def match(node):
        if node.getRole() != role:
            return False
        if name is not None and node.name != name:
            return False
        return pattern is None or re.fullmatch(pattern, node.name or "") is not None
    return next(ui.descendants(app, match), None)


def button(app, caption=None, pattern=None):
    return ui.wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, caption, pattern),
                       "the button " + (pattern or caption))


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def press(app, caption=None, pattern=None):
    node = button(app, caption, pattern)
    assert sensitive(node), (caption or pattern) + " is not available"
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() in ("press", "click", "activate"):
            actions.doAction(i)
            return
    actions.doAction(0)


def display(app, label):
    """Text of the read-only time display whose caption label is `label`."""
    return ui.text_of(ui.wait_for(lambda: find(app, pyatspi.ROLE_TEXT, label),
                                  "the display " + label))


def label_matching(app, pattern):
    return find(app, pyatspi.ROLE_LABEL, pattern=pattern)


def seconds(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return h * 3600 + m * 60 + s


def run(app):
    # Started minimised. There is no notification area on this X server, so the window is not
    # hidden: it stays reachable, and its caption shows the elapsed time.
    ui.wait_for(lambda: app.childCount > 0, "the window")
    ui.wait_for(lambda: label_matching(app, r".+【\d\d:\d\d:\d\d】"), "the first clock tick")
    if shutil.which("xdotool"):
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                 capture_output=True, text=True).stdout.split()
        names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                text=True).stdout.strip() for w in windows]
        assert "00:00:00" in names, "window on screen with the elapsed caption: " + repr(names)
    assert display(app, "已 用 时 间") == "00:00:00"
    assert display(app, "剩 余 时 间") == "00:00:00"
    assert display(app, "暂 停 时 间") == "00:00:00"
    assert not sensitive(button(app, "中止计时"))
    assert not sensitive(button(app, "暂停计时"))

    # 开始计时: the counts run, the start time shows.
    press(app, "开始计时")
    ui.wait_for(lambda: seconds(display(app, "已 用 时 间")) >= 2, "two seconds elapsed", 30)
    rest = seconds(display(app, "剩 余 时 间"))
    elapsed = seconds(display(app, "已 用 时 间"))
    assert abs(rest + elapsed - 900) <= 1, (rest, elapsed)
    assert label_matching(app, r"计时开始于：") is not None
    assert label_matching(app, r"【\d\d:\d\d:\d\d】") is not None
    assert not sensitive(button(app, "开始计时"))
    assert sensitive(button(app, "中止计时"))

    # 暂停计时: elapsed stands still, the paused time counts.
    press(app, "暂停计时")
    button(app, "恢复计时")
    held = display(app, "已 用 时 间")
    ui.wait_for(lambda: seconds(display(app, "暂 停 时 间")) >= 2, "two paused seconds", 30)
    assert display(app, "已 用 时 间") == held, "elapsed moved while paused"

    # 恢复计时: elapsed goes on, the paused time stands still.
    press(app, "恢复计时")
    button(app, "暂停计时")
    paused = display(app, "暂 停 时 间")
    ui.wait_for(lambda: seconds(display(app, "已 用 时 间")) >= seconds(held) + 2,
                "elapsed going on", 30)
    assert display(app, "暂 停 时 间") == paused, "paused time moved while running"

    # 中止计时 answered 是: back to the start, the result stays on view.
    press(app, "中止计时")
    ui.wait_for(lambda: find(app, pyatspi.ROLE_LABEL, "您确实要中止计时吗？"), "the question")
    # Qt's standard button reads 是 (with its access key, "是(Y)").
    press(app, None, r"是(\(Y\))?")
    ui.wait_for(lambda: sensitive(button(app, "开始计时")), "the start command", 30)
    assert not sensitive(button(app, "中止计时"))
    assert not sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "暂停计时"))
    assert label_matching(app, r"【\d\d:\d\d:\d\d】") is None, "start time not emptied"
    result = display(app, "已 用 时 间")
    # The count must stand still: two clock ticks later it still reads the same.
    time.sleep(2.2)
    assert display(app, "已 用 时 间") == result, "elapsed moved after the stop"
    assert seconds(result) >= seconds(held) + 2
    print("PASS: start, pause, resume and stop through the accessibility bus; "
          "elapsed at stop " + result)


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    program = subprocess.Popen([TIMING], cwd=os.path.dirname(TIMING), env=env)
    try:
        run(ui.wait_for(lambda: ui.find_app("Timing"), "Timing on the accessibility bus"))
    finally:
        if program.poll() is None:
            program.terminate()
            try:
                program.wait(ui.limit(10))
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        elif program.returncode != 0:
            print("Timing ended with code %d" % program.returncode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
