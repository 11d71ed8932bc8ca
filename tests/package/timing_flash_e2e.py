#!/usr/bin/python3
"""End-to-end run of the meeting timer's advance notice: a two-minute meeting with notice one
minute ahead, started from the accessibility bus, and the notice's flash watched on the X server:
the minimised window is shown and minimised again three times at the notice's second, ends
minimised, and the elapsed time counts on past the seconds the flash held the program. Needs a
window manager (run_e2e.sh with E2E_WINDOW_MANAGER=openbox): without one nothing minimises."""

import os
import re
import subprocess
import sys
import threading
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from atspi_ui import check, descendants, text_of, wait_for  # noqa: E402
import atspi_ui as ui  # noqa: E402

TIMING = sys.argv[1]
LIMIT_MINUTES = 2
NOTICE_MINUTES = 1
NOTICE_SECOND = (LIMIT_MINUTES - NOTICE_MINUTES) * 60


def node(app, role, pattern):
    """The first node of that role whose name matches pattern, shown or not (the window starts
    minimised)."""
    return next(descendants(app, lambda n: n.getRole() == role
                            and re.fullmatch(pattern, n.name or "") is not None), None)


def press(app, caption):
    button = wait_for(lambda: node(app, pyatspi.ROLE_PUSH_BUTTON, re.escape(caption)),
                      "the button " + caption)
    wait_for(lambda: button.getState().contains(pyatspi.STATE_SENSITIVE), caption + " available")
    button.queryAction().doAction(0)


def seconds(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return h * 3600 + m * 60 + s


def elapsed(app):
    return seconds(text_of(node(app, pyatspi.ROLE_TEXT, "已 用 时 间")))


def client_window(pid):
    """The program's window that the window manager manages (it has a WM_STATE)."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True,
                           text=True).stdout.split()
    for wid in found:
        state = subprocess.run(["xprop", "-id", wid, "WM_STATE"], capture_output=True,
                               text=True).stdout
        if "window state:" in state:
            return wid
    return None


class StateWatch:
    """Every change of a window's WM_STATE (Normal, Iconic, Withdrawn) as the X server reports it,
    with the moment it arrived; a poll could miss the half-second "off" of a flash on a busy
    machine, the server's change notices cannot."""

    def __init__(self, wid):
        self.changes = []
        self._lock = threading.Lock()
        self._spy = subprocess.Popen(["xprop", "-spy", "-id", wid, "WM_STATE"],
                                     stdout=subprocess.PIPE, text=True)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self._spy.stdout:
            match = re.search(r"window state: (\w+)", line)
            if match:
                with self._lock:
                    self.changes.append((time.monotonic(), match.group(1)))

    def states(self, since=0.0):
        with self._lock:
            return [state for moment, state in self.changes if moment >= since]

    def moments(self, since=0.0):
        with self._lock:
            return [moment for moment, state in self.changes if moment >= since]

    def first(self, state, since):
        with self._lock:
            return next((moment for moment, s in self.changes if s == state and moment >= since),
                        None)

    def stop(self):
        self._spy.kill()
        self._spy.wait()


def run(app, proc):
    wait_for(lambda: node(app, pyatspi.ROLE_LABEL, r".+【\d\d:\d\d:\d\d】"), "the first clock tick")
    wid = wait_for(lambda: client_window(proc.pid), "the window managed by the window manager")
    watch = StateWatch(wid)
    try:
        wait_for(lambda: watch.states() == ["Iconic"], "the window to start minimised")
        for caption, value in ((r"定时\s*分钟", LIMIT_MINUTES), (r"提前\s*预报", NOTICE_MINUTES)):
            box = wait_for(lambda: node(app, pyatspi.ROLE_TEXT, caption), "the box " + caption)
            box.queryEditableText().setTextContents(str(value))
            wait_for(lambda: text_of(box).strip() == str(value), "%s to read %d" % (caption, value))
        check(node(app, pyatspi.ROLE_CHECK_BOX, "时间快到闪烁").getState().contains(
            pyatspi.STATE_CHECKED), "the notice flashes by default")
        check(not node(app, pyatspi.ROLE_CHECK_BOX, "时间过半闪烁").getState().contains(
            pyatspi.STATE_CHECKED), "the half-time flash is off by default")

        pressed = time.monotonic()
        press(app, "开始计时")
        wait_for(lambda: elapsed(app) >= 1, "the meeting to start counting", 30)
        # The notice falls due a minute after the start: up to then the window stays minimised.
        shown = wait_for(lambda: watch.first("Normal", pressed),
                         "the window shown at the notice", NOTICE_SECOND + ui.limit())
        check(shown - pressed >= NOTICE_SECOND - 1,
              "the window is first shown at the notice, %.1f s after the start (due at %d s)"
              % (shown - pressed, NOTICE_SECOND))
        # Three times shown for a second and minimised for half a second, then minimised as it
        # was before.
        wait_for(lambda: watch.states(pressed).count("Normal") >= 3
                 and watch.states(pressed)[-1] == "Iconic", "three flashes ending minimised")
        after = wait_for(lambda: elapsed(app) if elapsed(app) > NOTICE_SECOND else None,
                         "the count to go on after the flash")
        states = watch.states(pressed)
        check(states == ["Normal", "Iconic"] * 3,
              "the window shown and minimised three times: %r" % states)
        moments = watch.moments(pressed)
        # On for a second, off for half a second, three times: the last "off" four seconds on.
        check(moments[-1] - moments[0] >= 3.5,
              "the flash takes its seconds: last minimised %.1f s after first shown"
              % (moments[-1] - moments[0]))
        # The seconds the flash held the program are counted afterwards, not lost.
        held = time.monotonic() - pressed
        check(after >= NOTICE_SECOND + 1, "elapsed counts on past the notice (%d s)" % after)
        wait_for(lambda: elapsed(app) >= int(time.monotonic() - pressed) - 3,
                 "elapsed to catch up with the clock after the hold (%.0f s since the start)"
                 % held, 30)
        check(elapsed(app) < LIMIT_MINUTES * 60, "the meeting is not over")
        time.sleep(1.5)
        check(watch.states(pressed) == states, "no further flash after the notice")
    finally:
        watch.stop()


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    proc = subprocess.Popen([TIMING], cwd=os.path.dirname(TIMING), env=env)
    try:
        run(wait_for(lambda: ui.find_app("Timing"), "Timing on the accessibility bus"), proc)
    except AssertionError as e:
        check(False, str(e))
    finally:
        ui.end(proc)
    ui.finish()


if __name__ == "__main__":
    main()
