#!/usr/bin/python3
"""End-to-end run of Curfew from an empty folder: the first start creates the task store, shows
its explanation and the default tasks with a running clock; 存储设置 writes what was changed;
the close box and the icon's menu end the program; the second start stays out of sight and
reloads the stored settings. On the tab " 实时控制" every switch starts on its default; with the
task manager switch on "禁用" a window of another program titled "Windows 任务管理器" is closed,
and after a restart every switch is back on its default. Controls are found by their accessible names; clicks are real X
input (xdotool)."""

import os
import re
import sqlite3
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from atspi_ui import check, descendants, find, text_of  # noqa: E402,F401
import atspi_ui as ui  # noqa: E402

CURFEW = sys.argv[1]
FOLDER = os.path.dirname(CURFEW)
STORE = os.path.join(FOLDER, "Curfew.mdb")
TITLE = "晷衡定时任务系统 5.1"
WELCOME = "欢迎您使用本系统"


def wait_for(predicate, what, timeout=None):
    return ui.wait_for(predicate, what, timeout)


def find_app():
    return ui.find_app("Curfew")


def click(node):
    ui.click(node)


def ticked(app, caption, showing=True):
    node = wait_for(lambda: find(app, caption, pyatspi.ROLE_CHECK_BOX, showing), caption)
    return node.getState().contains(pyatspi.STATE_CHECKED)


def field(app, name, showing=True):
    return text_of(wait_for(lambda: find(app, name, pyatspi.ROLE_TEXT, showing), name))


def start():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8",
               QT_LOGGING_RULES="qt.multimedia*=false")
    return subprocess.Popen([CURFEW], cwd=FOLDER, env=env)


def clock_texts(app):
    labels = list(descendants(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL))
    date = next((n.name for n in labels if re.fullmatch(r"\d{4}-\d{2}-\d{2}", n.name or "")), None)
    clock = next((n.name for n in labels if re.fullmatch(r"\d{1,2}:\d{2}:\d{2}.*", n.name or "")),
                 None)
    return date, clock


def stored_rows():
    with sqlite3.connect(STORE) as db:
        return db.execute("select 时序, 刻点报时, 周三例外 from 定时任务").fetchall()


def main_window(app):
    """The program's window (its accessible name is its caption while it is shown)."""
    for node in app:
        if node is not None and node.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_FRAME,
                                                   pyatspi.ROLE_WINDOW):
            return node
    return None


def window_out_of_sight():
    """True when the window is not mapped, or mapped only as an icon (minimised). Asked of the X
    server, which knows this better than the accessibility tree."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                           capture_output=True, text=True)
    for wid in found.stdout.split():
        state = subprocess.run(["xprop", "-id", wid, "WM_STATE"], capture_output=True,
                               text=True).stdout
        if "Iconic" not in state:
            return False
    return True


def shown_windows(proc):
    """The titles of the program's windows on the screen."""
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                           capture_output=True, text=True).stdout.split()
    return [subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                           text=True).stdout.strip() for w in shown]


def leave(app, proc):
    """The close box hides the window; with no notification area it offers the icon's menu at
    the pointer, whose last item "退出系统" ends the program. The item is clicked once the menu
    has announced it on the accessibility bus and the X server has the menu's window under the
    pointer: on a busy machine the menu may take seconds to come up after the close, and a click
    sent before its window is mapped falls on whatever lies beneath."""
    def menu_up():
        # The window gone from view and another of the program's (the menu) shown in its place.
        names = shown_windows(proc)
        return names and TITLE not in names

    def pointer_on_menu(item):
        # The window under the pointer, moved onto the item, is the menu's own: the menu is on
        # the screen there, not only announced on the accessibility bus.
        x, y = ui.centre(item)
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                               text=True).stdout
        window = re.search(r"^WINDOW=(\d+)$", where, re.M)
        if not window:
            return False
        owner = subprocess.run(["xprop", "-id", window.group(1), "_NET_WM_PID"],
                               capture_output=True, text=True).stdout
        name = subprocess.run(["xdotool", "getwindowname", window.group(1)], capture_output=True,
                              text=True).stdout.strip()
        return owner.strip().endswith("= %d" % proc.pid) and name != TITLE

    closes = []

    def close():
        subprocess.run(["wmctrl", "-c", TITLE], check=False)
        closes.append(time.monotonic())

    def menu_up_after_close():
        if menu_up():
            return True
        # A close box clicked while the program is held is not taken, and the menu may be gone
        # again as the window minimises: the user clicks the close box once more.
        if time.monotonic() - closes[-1] >= ui.limit(15):
            print("note: no menu %.0f s after closing the window; closing it again"
                  % (time.monotonic() - closes[-1]), flush=True)
            close()
        return False

    with ui.ShownPopupMenus() as menus:
        close()
        wait_for(menu_up_after_close, "the icon's menu in place of the closed window")
        item = wait_for(lambda: menus.item("退出系统"), "the icon's menu item 退出系统 shown")
    wait_for(lambda: pointer_on_menu(item), "the icon's menu on the screen under the pointer")
    click(item)
    try:
        proc.wait(timeout=ui.limit())
    except subprocess.TimeoutExpired:
        # Whether the click was taken (the menu gone) and what the program is doing instead.
        print("the program's windows on the screen: %s" % shown_windows(proc), flush=True)
        print(ui.describe_process(proc.pid), flush=True)
        raise AssertionError("the program still runs %.0f s after 退出系统 was clicked"
                             % ui.limit())
    check(proc.returncode == 0, "退出系统 ends the program")


KEEP = "保持系统默认状态"


def switch_buttons(app, text, showing=True):
    """The option buttons with this caption on the real-time control tab, in the tab's order."""
    def match(node):
        return (node.getRole() == pyatspi.ROLE_RADIO_BUTTON and node.name == text and
                (not showing or node.getState().contains(pyatspi.STATE_SHOWING)))
    return list(descendants(app, match))


def all_switches_at_default(app, showing=True):
    keep = switch_buttons(app, KEEP, showing)
    return len(keep) == 7 and all(b.getState().contains(pyatspi.STATE_CHECKED) for b in keep)


def real_time_control(app):
    """The task manager switch on "禁用" closes another program's window within a tick or two."""
    click(wait_for(lambda: find(app, "实时控制", pyatspi.ROLE_PAGE_TAB, contains=True),
                   "the tab 实时控制"))
    wait_for(lambda: len(switch_buttons(app, KEEP)) == 7, "the seven switches")
    check(all_switches_at_default(app), "all seven switches start on 保持系统默认状态")
    helper = subprocess.Popen([os.path.join(FOLDER, "titledwindows"), "Windows 任务管理器",
                               "taskmgr.exe"], stdout=subprocess.PIPE, text=True)
    try:
        check(helper.stdout.readline().strip() == "ready", "another program shows its window")
        time.sleep(2)
        check(helper.poll() is None, "the window stays while the switch keeps the default")
        disable = switch_buttons(app, "禁用")
        click(disable[2])
        wait_for(lambda: disable[2].getState().contains(pyatspi.STATE_CHECKED), "禁用 to be on")
        started = time.time()
        helper.wait(timeout=ui.limit(30))
        check(time.time() - started < 4,
              "with 禁用 the window titled Windows 任务管理器 is closed at the next ticks")
    finally:
        if helper.poll() is None:
            helper.kill()
            helper.wait()


def first_start():
    check(not os.path.exists(STORE), "the program folder starts without a task store")
    proc = start()
    try:
        app = wait_for(find_app, "Curfew on the accessibility bus")
        welcome = wait_for(lambda: find(app, WELCOME, contains=True), "the first-run explanation")
        check(welcome is not None, "first start shows the explanation")
        check(os.path.exists(STORE), "first start creates Curfew.mdb")
        ok = wait_for(lambda: find(app, "确定", pyatspi.ROLE_PUSH_BUTTON) or
                      find(app, "OK", pyatspi.ROLE_PUSH_BUTTON), "the OK button")
        click(ok)
        wait_for(lambda: find(app, WELCOME, contains=True) is None, "the explanation to close")
        frame = wait_for(lambda: find(app, TITLE), "the window")
        check(frame is not None and not window_out_of_sight(),
              "the window is shown on the first start")

        for caption, expected in (("１、", False), ("２、", True), ("３、", True), ("４、", True),
                                  ("５、", True), ("６、", False), ("７、", True),
                                  ("整点报时", True), ("半点报时", True), ("刻点报时", False)):
            check(ticked(app, caption) == expected,
                  "%s is %s" % (caption, "ticked" if expected else "not ticked"))
        for name, expected in (("第２项 时", "12"), ("第３项 时", "18"), ("第４项 分", "45"),
                               ("第５项 时", "1"), ("第５项 分", "15"), ("第６项 分", "30"),
                               ("提前预报 分", "3")):
            check(field(app, name) == expected, "%s shows %s" % (name, expected))

        first = wait_for(lambda: clock_texts(app)[1], "the clock")
        date, _ = clock_texts(app)
        check(date == time.strftime("%Y-%m-%d"), "the clock shows today's date")
        wait_for(lambda: clock_texts(app)[1] != first, "the clock to move on", timeout=30)
        check(True, "the clock runs")

        click(wait_for(lambda: find(app, "刻点报时", pyatspi.ROLE_CHECK_BOX), "刻点报时"))
        click(wait_for(lambda: find(app, "周三", pyatspi.ROLE_CHECK_BOX), "周三"))
        wait_for(lambda: ticked(app, "刻点报时") and ticked(app, "周三"), "the boxes to tick")
        click(wait_for(lambda: find(app, "存储设置", pyatspi.ROLE_PUSH_BUTTON), "存储设置"))
        rows = wait_for(lambda: [r for r in stored_rows() if r[1] and r[2]], "the stored rows")
        check(len(rows) == 5 and len(stored_rows()) == 5,
              "存储设置 writes the five ticked tasks with the new chime and exception")
        check(not os.path.exists(STORE + ".saving"), "no half-written store is left")
        real_time_control(app)
        leave(app, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def second_start():
    proc = start()
    try:
        app = wait_for(find_app, "Curfew on the accessibility bus")
        # Loading is done once the window's controls exist; give a first-run box time to appear.
        wait_for(lambda: find(app, "刻点报时", pyatspi.ROLE_CHECK_BOX, showing=False),
                 "the task tab")
        time.sleep(2)
        check(find(app, WELCOME, contains=True, showing=False) is None,
              "the second start shows no explanation")
        check(main_window(app) is not None and window_out_of_sight(),
              "the second start keeps the window out of sight")
        check(ticked(app, "刻点报时", showing=False), "the stored quarter-hour chime is back")
        check(ticked(app, "周三", showing=False), "the stored Wednesday exception is back")
        check(ticked(app, "２、", showing=False), "the stored task 2 is back")
        check(field(app, "第４项 分", showing=False) == "45", "task 4 keeps 23:45")
        check(all_switches_at_default(app, showing=False),
              "after a restart all seven switches are on 保持系统默认状态")
        leave(app, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    for step in (first_start, second_start):
        try:
            step()
        except AssertionError as e:
            check(False, str(e))
    ui.finish()


main()
