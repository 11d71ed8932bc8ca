"""What every end-to-end script does to a program through the accessibility tree: find its
nodes, read their texts, click and type with real X input (xdotool), wait for a state, and keep
the list of failed checks."""

import glob
import os
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)


def end(*started):
    """Kills what the script started that is still running (None stands for nothing started)."""
    for process in started:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()


def describe_process(pid):
    """What a program that does not do what it should is doing: each thread's name, state and
    kernel wait, and, where gdb is installed, each thread's stack (the program's own libraries
    are read through its root, so this also serves a program chrooted into another system)."""
    lines = []
    for task in sorted(glob.glob("/proc/%d/task/*" % pid)):
        try:
            with open(task + "/comm") as f:
                name = f.read().strip()
            with open(task + "/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(task + "/wchan") as f:
                wchan = f.read().strip()
        except OSError:
            continue
        lines.append("thread %s %s: state %s, waiting in %s"
                     % (os.path.basename(task), name, state, wchan or "-"))
    if shutil.which("gdb"):
        try:
            stacks = subprocess.run(
                ["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set sysroot /proc/%d/root" % pid,
                 "-ex", "thread apply all bt 20"],
                capture_output=True, text=True, timeout=limit(60)).stdout
            lines += [line for line in stacks.splitlines()
                      if line.startswith(("Thread ", "#"))]
        except subprocess.TimeoutExpired:
            lines.append("gdb gave no stacks in time")
    return "\n".join(lines)


def finish():
    """The script's last step: its exit status says whether every check passed."""
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        sys.exit(1)
    print("all checks passed")


# How long a wait may take before it counts as failed. Every wait ends as soon as its condition
# holds, so a generous limit costs nothing on a quiet machine; on a loaded one (load 8 on two
# cores) starting a program and its accessibility tree takes many times as long.
# E2E_TIMEOUT_SCALE multiplies every limit, for slower machines still.
DEFAULT_TIMEOUT = 90.0
TIMEOUT_SCALE = max(1.0, float(os.environ.get("E2E_TIMEOUT_SCALE") or 1))


def limit(seconds=None):
    """A wait's limit in seconds: the default or the given one, scaled for the machine."""
    return (DEFAULT_TIMEOUT if seconds is None else seconds) * TIMEOUT_SCALE


def wait_for(predicate, what, timeout=None):
    """predicate's first true value, asked every 0.1 s; an AssertionError naming what was
    awaited, how long and the last error seen if it is not true within the limit."""
    seconds = limit(timeout)
    started = time.monotonic()
    last_error = None
    while True:
        try:
            value = predicate()
        except Exception as e:  # the tree may be changing under us
            last_error = e
            value = None
        if value:
            return value
        if time.monotonic() - started >= seconds:
            break
        time.sleep(0.1)
    raise AssertionError("timed out after %.0f s waiting for %s (last error: %r)"
                         % (seconds, what, last_error))


def find_app(name):
    """The program of that name on the accessibility bus, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def descendants(root, predicate):
    """Depth-first walk that steps over the empty slots a changing tree may have."""
    if root is None:
        return
    for i in range(root.childCount):
        try:
            child = root.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        if predicate(child):
            yield child
        yield from descendants(child, predicate)


def find(root, name, role=None, showing=True, contains=False):
    """The first node below root with that accessible name (any name for None; a name holding it
    with contains) and role, showing unless told otherwise."""
    def match(node):
        if node is None:
            return False
        if contains:
            if name not in (node.name or ""):
                return False
        elif name is not None and node.name != name:
            return False
        if role is not None and node.getRole() != role:
            return False
        return not showing or node.getState().contains(pyatspi.STATE_SHOWING)
    return next(descendants(root, match), None)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def click(node, button=1):
    x, y = centre(node)
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    xdotool("click", str(button))


def type_into(node, text):
    click(node)
    time.sleep(0.2)
    xdotool("key", "ctrl+a", "BackSpace")
    xdotool("type", "--delay", "30", "--", text)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def combo_text(app, caption):
    """The edit field of the editable list that the caption label stands for. (On Linux a list's
    accessible name is its current text; the label names it through its relation.)"""
    def labelled():
        label = find(app, caption, pyatspi.ROLE_LABEL)
        for relation in label.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                return relation.getTarget(0)
        return None
    combo = wait_for(labelled, "the list labelled " + caption)
    for child in combo:
        if child is not None and child.getRole() == pyatspi.ROLE_TEXT:
            return child
    raise AssertionError("no edit field in the list labelled " + caption)


def _deliver_events():
    """Hands the accessibility events that have arrived to their listeners (they are delivered
    only while the main loop runs, and the scripts run none)."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


class ShownPopupMenus:
    """The pop-up menus the program shows while the watch is on. Qt leaves pop-ups out of the
    application's tree; only the event that one was shown leads to it, so the watch is set up
    before the action that opens the menu:
        with ShownPopupMenus() as menus:
            ...
            item = wait_for(lambda: menus.item("退出系统"), "the menu's item 退出系统")"""

    EVENT = "object:state-changed:showing"

    def __init__(self):
        self.menus = []

    def _shown(self, event):
        try:
            if (event.detail1 and event.source is not None
                    and event.source.getRole() == pyatspi.ROLE_POPUP_MENU):
                self.menus.append(event.source)
        except Exception:  # the menu went away again
            pass

    def __enter__(self):
        pyatspi.Registry.registerEventListener(self._shown, self.EVENT)
        return self

    def __exit__(self, *exc):
        pyatspi.Registry.deregisterEventListener(self._shown, self.EVENT)
        return False

    def item(self, name):
        """The item of that name in the last menu shown, once it is showing and has its place on
        the screen; None before."""
        _deliver_events()
        for menu in reversed(self.menus):
            for child in menu:
                if child is None or child.name != name:
                    continue
                if not child.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                e = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if e.width > 0 and e.height > 0:
                    return child
        return None
