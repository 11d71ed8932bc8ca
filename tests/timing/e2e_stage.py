#!/usr/bin/python3
"""End-to-end run of the speaker's stage display and the chair's remote control: Timing on an X
server with two monitors, the stage display full screen on the second one and read over the
accessibility bus; the board's service switched on; a headless Chromium as the lectern page
following a 2-minute meeting (advance notice 1 minute before the end) into its overtime, and a
second one as the chair's phone setting the lengths, starting, pausing, resuming and stopping
(asked first on the phone), with the window showing each change; then a renewed and a wrong
address refused, the new address taken, and a stop sent during a flash run after it. Run by tests/e2e/run_e2e.sh with XVFB_SCREEN wide enough for two monitors.

With E2E_SCREENSHOTS=<folder> the stage display is photographed running, at the advance notice,
in overtime and paused into that folder (timing-stage-*.png), with the chair's page and the
board."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import pyatspi
from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import atspi_ui as ui  # noqa: E402
# The headless browser as the suite's other phone test starts it, and the tidying of its helpers.
from browser import adopt_orphans, end_adopted, start_browser  # noqa: E402

TIMING = sys.argv[1]
SHOTS = os.environ.get("E2E_SCREENSHOTS")
check = ui.check


def xrandr_two_monitors():
    """Splits the one wide X screen into two monitors, as two displays side by side."""
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True, timeout=30).stdout
    width, height = (int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", out).groups())
    half = width // 2
    subprocess.run(["xrandr", "--setmonitor", "STAGE-LEFT",
                    "%d/300x%d/200+0+0" % (half, height), "screen"], check=True, timeout=30)
    subprocess.run(["xrandr", "--setmonitor", "STAGE-RIGHT",
                    "%d/300x%d/200+%d+0" % (half, height, half), "none"], check=True, timeout=30)
    return half


def find(root, role, name=None, pattern=None):
    def match(node):
        if node.getRole() != role:
            return False
        if name is not None and node.name != name:
            return False
        return pattern is None or re.fullmatch(pattern, node.name or "") is not None
    return next(ui.descendants(root, match), None)


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def press(root, caption):
    node = ui.wait_for(lambda: next((n for role in (pyatspi.ROLE_PUSH_BUTTON,
                                                     pyatspi.ROLE_TOGGLE_BUTTON,
                                                     pyatspi.ROLE_CHECK_BOX)
                                     for n in [find(root, role, caption)] if n), None), caption)
    actions = node.queryAction()
    print("pressing %s (%s): %s" % (caption, node.getRoleName(),
                                    [actions.getName(i) for i in range(actions.nActions)]),
          flush=True)
    for i in range(actions.nActions):
        if actions.getName(i).lower() in ("press", "click", "activate", "toggle"):
            actions.doAction(i)
            return
    actions.doAction(0)


def window_named(app, title):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title:
            return child
    return None


def labels(root):
    return [node.name for node in ui.descendants(root, lambda n: n.getRole() == pyatspi.ROLE_LABEL)]


def stage_texts(app):
    stage = window_named(app, "演讲者大屏")
    return labels(stage) if stage is not None else []


def display(app, label):
    return ui.text_of(ui.wait_for(lambda: find(app, pyatspi.ROLE_TEXT, label), label))


def x_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^%s$" % re.escape(title)],
                           capture_output=True, text=True, timeout=10).stdout.split()
    return found[-1] if found else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                         text=True, timeout=10).stdout
    x, y = (int(v) for v in re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
    w, h = (int(v) for v in re.search(r"Geometry: (\d+)x(\d+)", out).groups())
    return x, y, w, h


def shoot(title, name):
    if not SHOTS:
        return
    window = x_window(title)
    check(window is not None, "window %s found for its photograph" % title)
    if window:
        subprocess.run(["import", "-window", window, os.path.join(SHOTS, name)], check=True,
                       timeout=30)


def page(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def status_of(address):
    try:
        with urllib.request.urlopen(address, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as e:
        return e.code


def run(app, lectern, chair, half):
    ui.wait_for(lambda: app.childCount > 0, "the window")
    # The monitor the window is not on is offered for the speaker.
    screens = ui.wait_for(lambda: find(app, pyatspi.ROLE_COMBO_BOX, pattern=r"\d号（.*）"),
                          "the list of monitors")
    check(screens.name.startswith("2号"), "the second monitor chosen: " + screens.name)

    # The board: the service, the two addresses.
    press(app, "讲台页与遥控…")
    board = ui.wait_for(lambda: window_named(app, "讲台页与遥控"), "the board")
    press(board, "开启服务")
    ui.wait_for(lambda: find(board, pyatspi.ROLE_PUSH_BUTTON, "停止服务"), "the service on")
    viewer = ui.wait_for(lambda: find(board, pyatspi.ROLE_LABEL, pattern=r"http://.*/v/.*"),
                         "the lectern address").name
    control = ui.wait_for(lambda: find(board, pyatspi.ROLE_LABEL, pattern=r"http://.*/c/.*"),
                          "the control address").name
    check(re.fullmatch(r"http://[0-9.]+:\d+/v/[A-Za-z0-9_-]{22}", viewer) is not None,
          "lectern address with a token: " + viewer)
    check(viewer.rsplit("/", 1)[1] != control.rsplit("/", 1)[1], "two different tokens")
    local = lambda address: re.sub(r"^http://[0-9.]+:", "http://127.0.0.1:", address)
    viewer, control = local(viewer), local(control)
    shoot("讲台页与遥控", "timing-stage-board.png")

    # The stage display on the second monitor.
    press(app, "演讲者大屏")
    ui.wait_for(lambda: window_named(app, "演讲者大屏"), "the stage display")
    stage = ui.wait_for(lambda: x_window("演讲者大屏"), "the stage display on X")
    x, y, w, h = ui.wait_for(lambda: (lambda g: g if g[2] == half else None)(geometry(stage)),
                             "the stage display filling a monitor")
    check(x >= half, "stage display on the second monitor at x=%d (%dx%d)" % (x, w, h))
    check("未在计时" in stage_texts(app), "stage idle: %r" % stage_texts(app))

    lectern.get(viewer)
    ui.wait_for(lambda: page(lectern, "phase") == "未在计时", "the lectern page's first view")
    chair.get(control)
    ui.wait_for(lambda: chair.find_element(By.ID, "start").is_enabled(), "the chair's 开始计时")

    # The chair sets a 2-minute meeting with the notice 1 minute before the end.
    for field, value in (("limit", "2"), ("advance", "1")):
        box = chair.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
        chair.execute_script("arguments[0].dispatchEvent(new Event('change'))", box)
    ui.wait_for(lambda: display_box(app, "Text1") == "2", "the window's limit set from the phone")
    ui.wait_for(lambda: display_box(app, "Text2") == "1", "the window's advance set from the phone")

    chair.find_element(By.ID, "start").click()
    ui.wait_for(lambda: not sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "开始计时")),
                "the window's start taken by the phone")
    ui.wait_for(lambda: "计时中" in stage_texts(app), "the stage running")
    ui.wait_for(lambda: page(lectern, "phase") == "计时中", "the lectern page running")
    # The lectern page follows each tick: it shows what the window shows within a second.
    for _ in range(3):
        rest = display(app, "剩 余 时 间")
        ui.wait_for(lambda: page(lectern, "big") in (rest, display(app, "剩 余 时 间")),
                    "the lectern page showing " + rest, 5)
        time.sleep(1)
    shoot("演讲者大屏", "timing-stage-running.png")
    check(page(chair, "pause") == "暂停计时", "the chair's pause button reads 暂停计时")

    ui.wait_for(lambda: "时间快到" in stage_texts(app), "the advance notice on the stage", 120)
    ui.wait_for(lambda: page(lectern, "phase") == "时间快到", "the advance notice on the lectern")
    time.sleep(6)  # past the notice's flash, which the stage mirrors
    shoot("演讲者大屏", "timing-stage-advance.png")

    ui.wait_for(lambda: "已超时" in stage_texts(app), "overtime on the stage", 120)
    ui.wait_for(lambda: page(lectern, "big").startswith("+00:00:0"), "overtime on the lectern")
    time.sleep(6)
    ui.wait_for(lambda: any(t.startswith("+00:00:") for t in stage_texts(app)),
                "the overtime counting up on the stage")
    check("超过时间" in stage_texts(app), "the stage says 超过时间")
    check(page(lectern, "phase") == "已超时", "the lectern page says 已超时")
    shoot("演讲者大屏", "timing-stage-overtime.png")

    # 暂停计时 / 恢复计时 from the phone, the window showing each.
    ui.wait_for(lambda: chair.find_element(By.ID, "pause").is_enabled(), "the chair's pause")
    chair.find_element(By.ID, "pause").click()
    ui.wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "恢复计时"), "the window paused")
    ui.wait_for(lambda: "暂停计时" in stage_texts(app), "the stage paused")
    ui.wait_for(lambda: page(lectern, "phase") == "暂停计时", "the lectern paused")
    ui.wait_for(lambda: page(chair, "pause") == "恢复计时", "the chair's button reads 恢复计时")
    shoot("演讲者大屏", "timing-stage-paused.png")
    chair.find_element(By.ID, "pause").click()
    ui.wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "暂停计时"), "the window resumed")
    ui.wait_for(lambda: "已超时" in stage_texts(app), "the stage running again")

    # 中止计时 asks on the phone with the window's question; 否 keeps the timing on.
    chair.find_element(By.ID, "stop").click()
    check(page(chair, "question") == "您确实要中止计时吗？", "the phone asks the window's question")
    chair.find_element(By.ID, "no").click()
    time.sleep(1.5)
    check(not sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "开始计时")), "否 kept the timing")
    chair.find_element(By.ID, "stop").click()
    chair.find_element(By.ID, "yes").click()
    ui.wait_for(lambda: sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "开始计时")),
                "the window stopped from the phone")
    ui.wait_for(lambda: "未在计时" in stage_texts(app), "the stage idle after the stop")
    if SHOTS:
        chair.save_screenshot(os.path.join(SHOTS, "timing-stage-chair.png"))

    # A renewed control address cuts the phone off; the old and a wrong address are refused.
    renew = ui.wait_for(lambda: find(board, pyatspi.ROLE_PUSH_BUTTON, "更换遥控页的链接"),
                        "the control address's renewal")
    renew.queryAction().doAction(0)
    ui.wait_for(lambda: page(chair, "conn") == "已断开", "the chair's page cut off")
    check(status_of(control) == 403, "the renewed address refused")
    check(status_of(control[:-1] + ("A" if control[-1] != "A" else "B")) == 403,
          "a wrong address refused")
    check(status_of(viewer) == 200, "the lectern address still served")
    check(page(lectern, "phase") == "未在计时", "the lectern page still connected")

    # The renewed address works, and a stop sent during a flash waits for the flash to end.
    old_control = control
    control = local(ui.wait_for(
        lambda: find(board, pyatspi.ROLE_LABEL, pattern=r"http://.*/c/.*"), "the new address").name)
    check(control != old_control, "a new control address")
    chair.get(control)
    ui.wait_for(lambda: chair.find_element(By.ID, "start").is_enabled(), "the chair on the new address")
    for field, value in (("limit", "1"), ("advance", "0")):
        box = chair.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
        chair.execute_script("arguments[0].dispatchEvent(new Event('change'))", box)
    ui.wait_for(lambda: display_box(app, "Text2") == "0", "the window's advance set to 0")
    chair.find_element(By.ID, "start").click()
    lit = lambda: lectern.execute_script("return document.body.style.backgroundColor") not in (
        "", "rgb(0, 0, 0)")
    flashing = lambda: lectern.execute_script(
        "return document.body.getAttribute('data-flashing')") == "1"
    ui.wait_for(lit, "the notice's flash mirrored on the lectern page", 120)
    chair.find_element(By.ID, "stop").click()
    chair.find_element(By.ID, "yes").click()
    time.sleep(1.0)
    # Read in this order: a stop run too early shows as stopped while the page is still lit.
    stopped = sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "开始计时"))
    check(not (stopped and flashing()), "the stop waits while the flash lasts")
    ui.wait_for(lambda: sensitive(find(app, pyatspi.ROLE_PUSH_BUTTON, "开始计时")),
                "the stop run after the flash", 60)
    check(not flashing(), "the flash was over when the stop ran")
    check(page(chair, "notice") == "", "the chair's stop done: %r" % page(chair, "notice"))

    # Esc closes the stage display.
    # The X window is looked up again: moving to its monitor may have given it a new one.
    stage = ui.wait_for(lambda: x_window("演讲者大屏"), "the stage display on X")
    subprocess.run(["xdotool", "windowfocus", "--sync", stage], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    ui.wait_for(lambda: x_window("演讲者大屏") is None, "the stage display closed by Esc")


def display_box(app, name):
    # The lengths boxes carry their labels' names ("定时 … 分钟", "提前 … 预报").
    caption = {"Text1": "定时        分钟", "Text2": "提前        预报"}[name]
    return ui.text_of(ui.wait_for(lambda: find(app, pyatspi.ROLE_TEXT, caption), caption)).strip()


def main():
    for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                     "ALL_PROXY"):
        os.environ.pop(variable, None)
    half = xrandr_two_monitors()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    temp = tempfile.mkdtemp(prefix="timing-stage-e2e-")
    adopt_orphans()
    program = subprocess.Popen([TIMING], cwd=os.path.dirname(TIMING), env=env)
    drivers = []
    try:
        app = ui.wait_for(lambda: ui.find_app("Timing"), "Timing on the accessibility bus")
        drivers.append(start_browser(os.path.join(temp, "lectern")))
        drivers.append(start_browser(os.path.join(temp, "chair")))
        run(app, drivers[0], drivers[1], half)
    finally:
        for driver in drivers:
            driver.quit()
        ui.end(program)
        end_adopted()
        shutil.rmtree(temp, ignore_errors=True)
    ui.finish()


if __name__ == "__main__":
    main()
