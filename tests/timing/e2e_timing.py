#!/usr/bin/python3
"""End-to-end run of the meeting timer through the accessibility bus.

Starts its own X server (Xvfb), a private session bus (dbus-run-session) and the AT-SPI bus,
then the real Timing program, and drives it like a screen reader user: 开始计时, 暂停计时,
恢复计时, 中止计时 answered 是, checking the displays after each step.

Usage: e2e_timing.py <path of the Timing executable>
Exit code 77 means the tools are missing (the test is skipped).
"""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def check_tools():
    for tool in ("Xvfb", "dbus-run-session", "dbus-send"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.path.exists(BUS_LAUNCHER):
        skip("at-spi-bus-launcher is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")


def start_xvfb():
    """Xvfb on a free display number away from the low numbers desktops use. The server is ours
    only when the display's lock file names its process: two tests starting at once may try the
    same number, and the loser must not take the winner's server for its own."""
    first = 400 + random.randrange(450)
    for n in range(first, first + 50):
        lock = "/tmp/.X%d-lock" % n
        if os.path.exists(lock) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        xvfb = subprocess.Popen(
            ["Xvfb", ":%d" % n, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if xvfb.poll() is not None:
                break
            try:
                with open(lock) as f:
                    owner = f.read().strip()
            except OSError:
                owner = ""
            if owner == str(xvfb.pid) and subprocess.run(
                    ["xdpyinfo"], env=dict(os.environ, DISPLAY=":%d" % n),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return xvfb, ":%d" % n
            time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
    raise SystemExit("Xvfb did not start")


def bus_has(name):
    """Whether `name` has an owner on the session bus."""
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
        capture_output=True, text=True)
    return reply.returncode == 0 and "boolean true" in reply.stdout


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def wait_for(what, probe, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class Program:
    def __init__(self, pyatspi, app):
        self.pyatspi = pyatspi
        self.app = app

    def find(self, role, name=None, pattern=None):
        for node in walk(self.app):
            try:
                if node.getRole() != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if pattern is not None and not re.fullmatch(pattern, node.name or ""):
                    continue
                return node
            except Exception:
                continue
        return None

    def button(self, caption, pattern=None):
        return wait_for("button " + (pattern or caption),
                        lambda: self.find(self.pyatspi.ROLE_PUSH_BUTTON, caption, pattern))

    def press(self, caption, pattern=None):
        node = self.button(caption, pattern)
        assert self.sensitive(node), (caption or pattern) + " is not available"
        actions = node.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i).lower() in ("press", "click", "activate"):
                actions.doAction(i)
                return
        actions.doAction(0)

    def sensitive(self, node):
        return node.getState().contains(self.pyatspi.STATE_SENSITIVE)

    def display(self, label):
        """Text of the read-only time display whose caption label is `label`."""
        node = wait_for("display " + label, lambda: self.find(self.pyatspi.ROLE_TEXT, label))
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def label_matching(self, pattern):
        return self.find(self.pyatspi.ROLE_LABEL, pattern=pattern)


def seconds(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return h * 3600 + m * 60 + s


def run(timing):
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "timing_e2e.%d.log" % os.getpid()),
               "w+")
    try:
        wait_for("the accessibility bus", lambda: bus_has("org.a11y.Bus"), timeout=20)
        os.environ["DISPLAY"] = display
        import pyatspi

        app_env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       QT_ACCESSIBILITY="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        program = subprocess.Popen([timing], env=app_env, stdout=log, stderr=log)

        def find_app():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "Timing":
                    return app
            return None

        app = Program(pyatspi, wait_for("the Timing program on the accessibility bus", find_app,
                                        timeout=90))

        # Started minimised. There is no notification area on this X server, so the window is
        # not hidden: it stays reachable, and its caption shows the elapsed time.
        wait_for("the window", lambda: app.app.childCount > 0)
        wait_for("the first clock tick", lambda: app.label_matching(r".+【\d\d:\d\d:\d\d】"))
        if shutil.which("xdotool"):
            titles = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                    env=env, capture_output=True, text=True).stdout.split()
            names = [subprocess.run(["xdotool", "getwindowname", w], env=env,
                                    capture_output=True, text=True).stdout.strip()
                     for w in titles]
            assert "00:00:00" in names, "window on screen with the elapsed caption: " + repr(names)
        assert app.display("已 用 时 间") == "00:00:00"
        assert app.display("剩 余 时 间") == "00:00:00"
        assert app.display("暂 停 时 间") == "00:00:00"
        assert not app.sensitive(app.button("中止计时"))
        assert not app.sensitive(app.button("暂停计时"))

        # 开始计时: the counts run, the start time shows.
        app.press("开始计时")
        wait_for("two seconds elapsed", lambda: seconds(app.display("已 用 时 间")) >= 2, 6)
        rest = seconds(app.display("剩 余 时 间"))
        elapsed = seconds(app.display("已 用 时 间"))
        assert abs(rest + elapsed - 900) <= 1, (rest, elapsed)
        assert app.label_matching(r"计时开始于：") is not None
        assert app.label_matching(r"【\d\d:\d\d:\d\d】") is not None
        assert not app.sensitive(app.button("开始计时"))
        assert app.sensitive(app.button("中止计时"))

        # 暂停计时: elapsed stands still, the paused time counts.
        app.press("暂停计时")
        app.button("恢复计时")
        held = app.display("已 用 时 间")
        wait_for("two paused seconds", lambda: seconds(app.display("暂 停 时 间")) >= 2, 6)
        assert app.display("已 用 时 间") == held, "elapsed moved while paused"

        # 恢复计时: elapsed goes on, the paused time stands still.
        app.press("恢复计时")
        app.button("暂停计时")
        paused = app.display("暂 停 时 间")
        wait_for("elapsed going on",
                 lambda: seconds(app.display("已 用 时 间")) >= seconds(held) + 2, 6)
        assert app.display("暂 停 时 间") == paused, "paused time moved while running"

        # 中止计时 answered 是: back to the start, the result stays on view.
        app.press("中止计时")
        question = wait_for("the question", lambda: app.find(pyatspi.ROLE_LABEL,
                                                               "您确实要中止计时吗？"))
        assert question is not None
        # Qt's standard button reads 是 (with its access key, "是(Y)").
        app.press(None, r"是(\(Y\))?")
        wait_for("the start command", lambda: app.sensitive(app.button("开始计时")), 6)
        assert not app.sensitive(app.button("中止计时"))
        assert not app.sensitive(app.find(pyatspi.ROLE_PUSH_BUTTON, "暂停计时"))
        assert app.label_matching(r"【\d\d:\d\d:\d\d】") is None, "start time not emptied"
        result = app.display("已 用 时 间")
        time.sleep(2.2)
        assert app.display("已 用 时 间") == result, "elapsed moved after the stop"
        assert seconds(result) >= seconds(held) + 2
        print("PASS: start, pause, resume and stop through the accessibility bus; "
              "elapsed at stop " + result)
        return 0
    except BaseException:
        if program is not None and program.poll() is not None:
            print("Timing ended with code %d" % program.returncode)
        log.flush()
        log.seek(0)
        print("Timing's output:\n" + log.read())
        raise
    finally:
        for proc in (program, launcher):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        xvfb.terminate()
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        log.close()
        os.unlink(log.name)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    timing = os.path.abspath(sys.argv[1])
    check_tools()
    if os.environ.get("TIMING_E2E_INNER") != "1":
        # Run again inside a private session bus, which the accessibility bus joins.
        env = dict(os.environ, TIMING_E2E_INNER="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable, __file__, timing],
                               env=env)
    return run(timing)


if __name__ == "__main__":
    sys.exit(main())
