#!/usr/bin/python3
"""The three programs on one real desktop, run inside desktop_session.sh (private session and
system buses, the desktop's own compositor and panel). Each program starts natively (Qt's Wayland
platform on a Wayland desktop) and shows its window; Timing's notice flash and Curfew's blink end
with the window shown; where the desktop has a notification area the icon is registered with its
host and activating it brings the window back; Curfew's idle time comes from the desktop's own
source and task 6 counts with it; Curfew's lock reaches a lock service (which one is recorded); on
Wayland the real-time control tab says that windows of other programs cannot be seen.
Usage: desktop_check.py ENV PROGRAM_FOLDER. Every check prints "MATRIX <env> <check> ok|FAIL".
"""

import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import pyatspi  # noqa: E402
from atspi_ui import FAILURES, descendants, find, text_of  # noqa: E402
import atspi_ui as ui  # noqa: E402

ENV = sys.argv[1]
BIN = sys.argv[2]
OUT = os.environ["OUT"]
PLATFORM = os.environ.get("PLATFORM", "xcb")
WAYLAND = PLATFORM == "wayland"
# Desktops with a notification area (StatusNotifierItem host).
TRAY = ENV in ("xfce", "sway")
# The idle sources that are each desktop's own; none where it has none. sway 1.7 (wlroots 0.15)
# offers only KDE's older idle protocol; later ones offer ext-idle-notify-v1.
IDLE = {"xfce": ("MIT-SCREEN-SAVER",), "trayer": ("MIT-SCREEN-SAVER",), "weston": (),
        "mutter": ("org.gnome.Mutter.IdleMonitor",), "gnome": ("org.gnome.Mutter.IdleMonitor",),
        "kwin": ("ext-idle-notify-v1",), "sway": ("ext-idle-notify-v1", "org_kde_kwin_idle")}
PROCS = []


def check(condition, what):
    print("MATRIX %s %s %s" % (ENV, what, "ok" if condition else "FAIL"), flush=True)
    if not condition:
        FAILURES.append(what)


def note(what, value):
    print("MATRIX %s %s %s" % (ENV, what, value), flush=True)


def wait_for(predicate, what, timeout=60.0):
    return ui.wait_for(predicate, what, timeout)


def shot(path):
    """A screenshot of the whole desktop, through the desktop's own tool."""
    subprocess.run(["bash", "-c", 'eval "$SHOT"', "shot", path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return path


def pixels_changed(a, b):
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "4%", a, b, "null:"],
                          capture_output=True, text=True)
    try:
        return int(float(done.stderr.split()[0]))
    except (ValueError, IndexError):
        return 0


def shows_something(path, baseline):
    """The desktop looks different from how it looked before the program: more than a clock."""
    return pixels_changed(baseline, path) > 20000


def window_on_screen(name, baseline, timeout=30):
    """Screenshots until the window is on them: a compositor may draw it a moment after it is
    mapped. Where the desktop offers no screenshot (mutter alone) the accessibility tree's word
    is taken, and the matrix says so."""
    if baseline is None:
        note(name, "no-screenshot-on-this-desktop")
        return True
    path = os.path.join(OUT, name)
    try:
        return wait_for(lambda: shows_something(shot(path), baseline), name, timeout)
    except AssertionError:
        return False


def start(program):
    log = open(os.path.join(OUT, program + ".log"), "a")
    env = dict(os.environ, QT_QPA_PLATFORM=PLATFORM, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               LANG="C.UTF-8", LC_ALL="C.UTF-8",
               QT_LOGGING_RULES="qt.multimedia*=false;guiheng.curfew.idle.info=true")
    proc = subprocess.Popen([os.path.join(BIN, program)], cwd=BIN, env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    PROCS.append(proc)
    return proc


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def native(proc):
    """The Qt platform plugin the program really loaded."""
    lib = "libQt6WaylandClient" if WAYLAND else "libQt6XcbQpa"

    def loaded():
        with open("/proc/%d/maps" % proc.pid) as maps:
            return lib in maps.read()
    try:
        return wait_for(loaded, lib + " in the program", 30)
    except AssertionError:
        return False


def entries(name, proc):
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == name and app.get_process_id() == proc.pid:
                found.append(app)
        except Exception:
            continue
    return found


def find_app(name, proc, windows=True):
    """The program's own entry on the accessibility bus, told by its process; a desktop may list
    an empty entry of the same name beside it, so only one with windows is taken unless told."""
    mine = entries(name, proc)
    with_windows = [app for app in mine if app.childCount > 0]
    return (with_windows or ([] if windows else mine) or [None])[0]


def frames(app):
    return [node for node in app if node is not None and node.getRole() in (
        pyatspi.ROLE_FILLER, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)]


def showing(app):
    """One of the program's top-level windows is shown, under any of its entries."""
    same = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == app.name]
    pid = app.get_process_id()
    return any(f.getState().contains(pyatspi.STATE_SHOWING)
               for a in same if a.get_process_id() == pid for f in frames(a))


def press(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() in ("press", "click", "toggle", "activate"):
            actions.doAction(i)
            return
    actions.doAction(0)


def session_call(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True,
                          text=True, timeout=30)


def tray_item(pid):
    """The StatusNotifierItem the program registered with the desktop's host, or None."""
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                           "--object-path", "/StatusNotifierWatcher", "--method",
                           "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                           "RegisteredStatusNotifierItems"], capture_output=True, text=True)
    for item in re.findall(r"'([^']+)'", done.stdout):
        service, _, path = item.partition("/")
        owner_pid = session_call("--dest", "org.freedesktop.DBus", "--object-path",
                                 "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", service)
        if re.search(r"\b%d\b" % pid, owner_pid.stdout):
            return service, "/" + (path or "StatusNotifierItem")
    return None


def tray_restores(name, proc, app):
    item = None
    try:
        item = wait_for(lambda: tray_item(proc.pid), name + "'s icon with the tray's host", 30)
    except AssertionError:
        pass
    check(item is not None, name + ".tray-icon-registered")
    if item is None:
        return
    session_call("--dest", item[0], "--object-path", item[1], "--method",
                 "org.kde.StatusNotifierItem.Activate", "0", "0")
    try:
        wait_for(lambda: showing(app), name + "'s window back from the tray", 20)
        ok = True
    except AssertionError:
        ok = False
    check(ok, name + ".tray-activation-restores")


def timing(baseline):
    proc = start("Timing")
    try:
        app = wait_for(lambda: find_app("Timing", proc), "Timing's window on the a11y bus", 30)
    except AssertionError:  # already in the notification area
        app = wait_for(lambda: find_app("Timing", proc, False), "Timing on the a11y bus")
    check(native(proc), "Timing.native-" + PLATFORM)
    wait_for(lambda: frames(app), "Timing's window")
    if TRAY:
        # Started minimised, so it goes into the notification area where the program can tell
        # (X11); a Wayland compositor's first configure may report it back as shown.
        try:
            wait_for(lambda: not showing(app), "Timing into the notification area", 15)
            note("Timing.start", "in-the-tray")
        except AssertionError:
            note("Timing.start", "shown")
        tray_restores("Timing", proc, app)
    # A notice at half time of one minute: the flash comes 30 s after the start.
    length = wait_for(lambda: next(descendants(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT and
                                        n.getState().contains(pyatspi.STATE_EDITABLE) and
                                        "定时" in (n.name or "")), None), "the length box")
    length.queryEditableText().setTextContents("1")
    half = wait_for(lambda: find(app, "时间过半闪烁", pyatspi.ROLE_CHECK_BOX, showing=False),
                    "时间过半闪烁")
    if not half.getState().contains(pyatspi.STATE_CHECKED):
        press(half)
    press(wait_for(lambda: find(app, "开始计时", pyatspi.ROLE_PUSH_BUTTON, showing=False),
                   "开始计时"))
    elapsed = wait_for(lambda: find(app, "已 用 时 间", pyatspi.ROLE_TEXT, showing=False),
                       "the elapsed time")

    def seconds():
        h, m, s = (int(x) for x in text_of(elapsed).split(":"))
        return h * 3600 + m * 60 + s
    # The flash (1000 ms shown, 500 ms off, three times) holds the count at 30 s; the count
    # goes on once it is over.
    wait_for(lambda: seconds() >= 36, "36 s elapsed, past the flash at 30 s", 120)
    shown = showing(app)
    note("Timing.after-flash-on-the-accessibility-bus", "shown" if shown else "not-shown")
    check(window_on_screen("timing-after-flash.png", baseline, 30), "Timing.flash-ends-shown")
    check(proc.poll() is None, "Timing.still-running")
    stop(proc)


def curfew(baseline):
    proc = start("Curfew")
    app = wait_for(lambda: find_app("Curfew", proc), "Curfew on the accessibility bus")
    check(native(proc), "Curfew.native-" + PLATFORM)
    # The first start explains itself in a message box.
    def ok_button():
        # Looked for under every entry of the program: the box may be listed under another.
        for entry in entries("Curfew", proc):
            for caption in ("确定", "OK"):
                node = find(entry, caption, pyatspi.ROLE_PUSH_BUTTON, showing=False)
                if node is not None:
                    return node
        return None
    try:
        press(wait_for(ok_button, "the first-run box's OK", 30))
        note("Curfew.first-run-box", "answered")
    except AssertionError:
        # Some desktops' platform themes keep the box off the accessibility bus; it is modal
        # and stays on screen, which the screenshot below still shows.
        note("Curfew.first-run-box", "not-on-the-accessibility-bus")
    wait_for(lambda: showing(app), "Curfew's window")
    check(window_on_screen("curfew.png", baseline), "Curfew.window-shown")

    # Idle time: the source the program chose, and task 6's line counting with it.
    log = os.path.join(OUT, "Curfew.log")

    def chosen():
        with open(log) as f:
            found = re.findall(r'idle time from "([^"]+)"', f.read())
        return found[-1] if found else None
    source = None
    try:
        source = wait_for(chosen, "Curfew's idle source", 30)
    except AssertionError:
        pass
    note("Curfew.idle-source", source)
    expected = IDLE.get(ENV, ())
    check(source in (expected or ("none",)), "Curfew.idle-source-is-the-desktop's")
    counts = "内无动作" in wait_for(lambda: task6_line(app), "task 6's line")
    check(counts == bool(expected), "Curfew.task6-counts")

    # The real-time control tab.
    tab = wait_for(lambda: find(app, "实时控制", pyatspi.ROLE_PAGE_TAB, contains=True,
                                showing=False), "the tab 实时控制")
    try:
        tab.querySelection()
    except NotImplementedError:
        pass
    press(tab) if tab.queryAction().nActions else None
    line = find(app, "Wayland", contains=True, showing=False)
    check((line is not None) == WAYLAND, "Curfew.realtime-tab-wayland-line")
    if TRAY:
        tray_restores("Curfew", proc, app)
    check(proc.poll() is None, "Curfew.still-running")
    stop(proc)


def task6_line(app):
    """Task 6's status line as the program shows it: counting idle time, or saying it cannot.
    While it counts, the line names the idle minutes at the first reading and after input, and
    the time left at every other tick."""
    for node in descendants(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT):
        text = text_of(node)
        if "内无动作" in text or "无法检测键盘" in text:
            return text
    return None


def idle_lock_task():
    """Task 6 alone in the store: after one idle minute, blink (no voice: this machine may have
    no sound) and lock."""
    store = os.path.join(BIN, "Curfew.mdb")
    with sqlite3.connect(store) as db:
        keep = db.execute("select * from 定时任务 where 时序 = '音乐提醒'").fetchone()
        columns = [c[1] for c in db.execute("pragma table_info(定时任务)")]
        db.execute("delete from 定时任务")
        row = dict(zip(columns, keep))
        row.update({"时分秒": "1899-12-30T00:00:00", "操作任务": "窗体时隐时现"})
        db.execute("insert into 定时任务 (%s) values (%s)" % (
            ",".join('"%s"' % c for c in columns), ",".join("?" * len(columns))),
            [row[c] for c in columns])
        row.update({"时序": "键鼠无动作", "时分秒": "1899-12-30T00:01:00", "操作任务": "锁定电脑"})
        db.execute("insert into 定时任务 (%s) values (%s)" % (
            ",".join('"%s"' % c for c in columns), ",".join("?" * len(columns))),
            [row[c] for c in columns])


def bus_monitor(bus_args, rule, name):
    """dbus-monitor writing to OUT/name, returned once it watches: on becoming a monitor with its
    match rule the bus takes its name away, and the NameLost it is sent is its first output."""
    path = os.path.join(OUT, name)
    proc = subprocess.Popen(["dbus-monitor", *bus_args, rule], stdout=open(path, "w"),
                            stderr=subprocess.DEVNULL)
    PROCS.append(proc)

    def watching():
        if proc.poll() is not None:
            raise AssertionError("dbus-monitor ended with %s" % proc.returncode)
        with open(path) as f:
            return "member=NameLost" in f.read()
    wait_for(watching, "dbus-monitor watching for %s (%s)" % (rule, name), 60)
    return path


def tail(path, lines=15):
    try:
        with open(path) as f:
            return "".join(f.readlines()[-lines:])
    except OSError as e:
        return "(%s)" % e


def idle_readings(source, count=3):
    """The desktop's idle time read from outside the program, where the source answers on the
    session bus: what the program should be seeing."""
    if source != "org.gnome.Mutter.IdleMonitor":
        return "not readable from outside the program for %s" % source
    readings = []
    for _ in range(count):
        done = session_call("--dest", "org.gnome.Mutter.IdleMonitor", "--object-path",
                            "/org/gnome/Mutter/IdleMonitor/Core", "--method",
                            "org.gnome.Mutter.IdleMonitor.GetIdletime")
        readings.append("%.1f s: %s" % (time.monotonic(), (done.stdout or done.stderr).strip()))
        time.sleep(1)
    return "; ".join(readings)


def explain_no_lock(app, monitors, waited):
    """Why no lock came: the program's view, the source's readings, what the buses carried."""
    try:
        line = task6_line(app)
    except Exception as e:  # the program may be gone
        line = "(unreadable: %r)" % e
    print("--- no lock within %.0f s of the idle count starting ---" % waited)
    print("task 6 line: %s" % line)
    log = os.path.join(OUT, "Curfew.log")
    found = re.findall(r'idle time from "([^"]+)"', tail(log, 1000))
    source = found[-1] if found else None
    print("idle source: %s; readings: %s" % (source, idle_readings(source)))
    for path in monitors:
        print("--- %s (tail) ---\n%s" % (os.path.basename(path), tail(path)))
    sys.stdout.flush()


def lock_calls(paths):
    found = []
    for path in paths:
        with open(path) as f:
            for m in re.finditer(r"method call .*?interface=([\w.]+); member=(Lock\w*)",
                                 f.read()):
                found.append(m.group(1) + "." + m.group(2))
    return found


def curfew_idle_lock(baseline):
    """The second start with task 6 set to lock after one idle minute."""
    if not IDLE.get(ENV):
        note("Curfew.blink-ends-shown", "n/a(no-idle-source)")
        note("Curfew.lock-service", "n/a(no-idle-source)")
        return
    idle_lock_task()
    monitors = [bus_monitor(["--session"], "type='method_call',member='Lock'", "session-lock.txt"),
                bus_monitor(["--address", os.environ["DBUS_SYSTEM_BUS_ADDRESS"]],
                            "type='method_call',member='LockSession'", "system-lock.txt")]
    proc = start("Curfew")
    app = wait_for(lambda: find_app("Curfew", proc), "Curfew on the accessibility bus")
    if TRAY:
        # The second start goes into the notification area; the blink is watched from shown.
        item = wait_for(lambda: tray_item(proc.pid), "Curfew's icon", 30)
        session_call("--dest", item[0], "--object-path", item[1], "--method",
                     "org.kde.StatusNotifierItem.Activate", "0", "0")
    # The idle minute runs from the program's first reading of the idle time: its line says so.
    # The first reading's line ("… 1 分钟内无动作 …") stands for one tick only; on a busy machine
    # the next one ("… 0 分 59 秒内无动作 …") may be the first this test reads.
    try:
        wait_for(lambda: "内无动作" in (task6_line(app) or ""), "task 6 counting idle time")
    except AssertionError:
        try:
            texts = [text_of(n) for n in
                     descendants(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT)]
        except Exception as e:  # the program may be gone
            texts = "(unreadable: %r)" % e
        print("--- task 6 never counted; the program's text fields: %r" % (texts,))
        print("--- Curfew.log (tail) ---\n%s" % tail(os.path.join(OUT, "Curfew.log")))
        sys.stdout.flush()
        raise
    counting = time.monotonic()
    calls = []
    try:
        calls = wait_for(lambda: lock_calls(monitors), "the lock after one idle minute", 180)
        note("Curfew.lock-after-s", "%.0f" % (time.monotonic() - counting))
    except AssertionError:
        explain_no_lock(app, monitors, time.monotonic() - counting)
    note("Curfew.lock-service", calls[0] if calls else "none")
    check(bool(calls), "Curfew.lock-reaches-a-lock-service")
    # The blink came before the lock. Where a real locker took the lock (KWin's) it covers the
    # screen, and the accessibility tree alone can tell that the window is shown under it.
    locked_for_real = bool(calls) and "login1" not in calls[0]
    try:
        wait_for(lambda: showing(app), "Curfew's window after the blink", 20)
        shown = locked_for_real or window_on_screen("curfew-after-blink.png", baseline, 30)
    except AssertionError:
        shown = False
    if locked_for_real:
        note("Curfew.blink-judged-by", "accessibility-tree(screen-locked)")
    check(shown, "Curfew.blink-ends-shown")
    check(proc.poll() is None, "Curfew.still-running-after-lock")
    stop(proc)


def jury(baseline):
    proc = start("Jury")
    app = wait_for(lambda: find_app("Jury", proc), "Jury on the accessibility bus")
    check(native(proc), "Jury.native-" + PLATFORM)
    wait_for(lambda: showing(app), "Jury's window")
    check(window_on_screen("jury.png", baseline), "Jury.window-shown")
    check(proc.poll() is None, "Jury.still-running")
    stop(proc)


def main():
    baseline = shot(os.path.join(OUT, "desktop.png")) if os.environ.get("SHOT") else None
    # The lock comes last: a real locker covers the screen for the rest of the session.
    for run in (jury, curfew, timing, curfew_idle_lock):
        try:
            run(baseline)
        except Exception as e:  # one program's trouble must not hide the others' results
            check(False, "%s.ran (%s)" % (run.__name__, e))
        finally:
            for p in PROCS:
                stop(p)
    print("%d failed: %s" % (len(FAILURES), FAILURES) if FAILURES else "all checks passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
