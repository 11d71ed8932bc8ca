#!/usr/bin/python3
"""End-to-end run of the hall's display: Jury on the left of two monitors, a review database with
three items (one named and published in markup), the display "现场大屏" opened from the scoring
window on the right-hand monitor, and its texts read over the accessibility tree while scores are
typed, computed and the item switched; the viewers' page of the phones' service opened in headless
Chromium follows the same changes, the ranking board and the reveal; a judge's token opens no
viewer's page and a viewer cannot submit; the page comes back by itself after the service was off
for a while; Esc closes the display.

Run by run_e2e.sh with XVFB_SCREEN=3200x1080x24: the script splits that screen into a
1280×1080 monitor for the operator and a 1920×1080 one for the hall. With E2E_SCREENSHOTS=<folder>
the display and the viewers' page are photographed into that folder."""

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jury_e2e import (ITEMS, check, click, combo_text, descendants, end, find, find_app,  # noqa: E402
                      finish, new_database_with_items, set_text, text_of, wait_for, window_text)
from browser import TELEVISION, adopt_orphans, end_adopted, start_browser  # noqa: E402

JURY = sys.argv[1]
THEME = "第五届青年歌手大奖赛"
HOSTILE_NAME = "<b>x</b>"
HOSTILE_PUBLISHER = "<img src=x onerror=document.title='pwned'>"
SHOTS = os.environ.get("E2E_SCREENSHOTS")
HALL = (1280, 0, 1920, 1080)  # x, y, width, height of the hall's monitor


def split_monitors():
    """Two monitors on the one wide screen, as Qt reports them: two QScreens."""
    subprocess.run(["xrandr", "--setmonitor", "OPERATOR", "1280/339x1080/286+0+0", "screen"],
                   check=True, timeout=30, capture_output=True)
    subprocess.run(["xrandr", "--setmonitor", "HALL", "1920/508x1080/286+1280+0", "none"],
                   check=True, timeout=30, capture_output=True)


def find_window(app, title):
    return next(descendants(app, lambda n: n.name == title and n.getRole() in (
        pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
        and n.getState().contains(pyatspi.STATE_SHOWING)), None)


def display_window(app):
    """The display: the top-level "现场大屏" that is not the operator's board (it has no
    buttons)."""
    for node in app:
        if node is None or node.name != "现场大屏":
            continue
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if find(node, None, pyatspi.ROLE_PUSH_BUTTON) is None:
            return node
    return None


def display_texts(display):
    """Every label's text showing on the display, top to bottom."""
    return [n.name for n in descendants(display, lambda n: n.getRole() == pyatspi.ROLE_LABEL
                                        and n.getState().contains(pyatspi.STATE_SHOWING)
                                        and n.name)]


def shoot_hall(path, area=HALL):
    x, y, w, h = area
    time.sleep(0.6)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                    path], check=True, timeout=60)


def choose_item(app, name):
    """Opens the list of items by its arrow and clicks the entry, as the operator does."""
    combo = combo_text(app, "评审项目：").parent
    e = combo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(e.x + e.width - 8), str(e.y + e.height // 2),
                    "click", "1"], check=True, timeout=10)
    entry = wait_for(lambda: find(app, name, pyatspi.ROLE_LIST_ITEM), "the list of items")
    time.sleep(0.3)
    click(entry)


def page(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def judge_cells(driver):
    return [(c.find_element(By.CLASS_NAME, "label").text,
             c.find_element(By.CLASS_NAME, "score").text)
            for c in driver.find_elements(By.CSS_SELECTOR, "#judges .judge")]


def status_of(url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        return opener.open(url, timeout=10).status
    except urllib.error.HTTPError as e:
        return e.code


# A viewer's connection opened from the page that tries to submit a score like a judge.
VIEWER_SUBMITS = """
const address = arguments[0], done = arguments[arguments.length - 1];
const ws = new WebSocket(address.replace(/^http:/, "ws:") + "/ws");
let first = null;
const timer = setTimeout(() => done({error: "timed out"}), 20000);
ws.onmessage = (event) => {
  const m = JSON.parse(event.data);
  if (first === null) {
    first = m.type;
    ws.send(JSON.stringify({type: "submit", item: 1, value: "99", ref: 1}));
  }
};
ws.onclose = (event) => { clearTimeout(timer); done({first: first, code: event.code}); };
"""


def main():
    for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                     "ALL_PROXY"):
        os.environ.pop(variable, None)
    split_monitors()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
    temp = tempfile.mkdtemp(prefix="jury-audience-e2e-")
    adopt_orphans()
    proc = subprocess.Popen([JURY], cwd=os.path.dirname(JURY), env=env)
    driver = None
    try:
        app = wait_for(find_app, "Jury on the accessibility bus")
        wait_for(lambda: find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window")
        new_database_with_items(app, JURY, theme=THEME)
        set_text(combo_text(app, "评审项目："), HOSTILE_NAME)
        set_text(combo_text(app, "发 布 者："), HOSTILE_PUBLISHER)
        click(find(app, "插入项目", pyatspi.ROLE_PUSH_BUTTON))
        wait_for(lambda: window_text(app, "记录信息：").endswith("】3/3"), "the third item inserted")
        driver = start_browser(os.path.join(temp, "profile"), TELEVISION, phone=False)
        run(app, driver)
    finally:
        if driver is not None:
            driver.quit()
        end(proc)
        end_adopted()
        shutil.rmtree(temp, ignore_errors=True)
    finish()


def run(app, driver):
    # The operator's board, the hall's monitor offered first.
    click(find(app, "现场大屏", pyatspi.ROLE_PUSH_BUTTON))
    board = wait_for(lambda: find_window(app, "现场大屏"), "the display's board")
    screen = wait_for(lambda: find(board, None, pyatspi.ROLE_COMBO_BOX), "the monitor list")
    check("1920×1080" in (screen.name or ""), "the hall's monitor offered first: %r" % screen.name)
    click(find(board, "打开大屏", pyatspi.ROLE_PUSH_BUTTON))
    display = wait_for(lambda: display_window(app), "the display window")
    wait_for(lambda: find(board, "关闭大屏", pyatspi.ROLE_PUSH_BUTTON), "the switch says 关闭大屏")
    extents = wait_for(lambda: (lambda e: e if e.x >= HALL[0] else None)(
        display.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)),
        "the display on the hall's monitor")
    check((extents.x, extents.y, extents.width, extents.height) == HALL,
          "the display fills the hall's monitor: %r"
          % ((extents.x, extents.y, extents.width, extents.height),))

    # The third item (markup in its texts) on display: shown as it stands.
    texts = wait_for(lambda: (lambda t: t if "3/3" in t else None)(display_texts(display)),
                     "the third item on the display")
    check(THEME in texts, "the theme on the display")
    check(HOSTILE_NAME in texts and HOSTILE_PUBLISHER in texts,
          "markup from the database shown literally: %r" % texts)
    check("最终得分" not in texts and not any(t.startswith("平均分") for t in texts),
          "no result shown before a statistics run: %r" % texts)

    if SHOTS:
        # The operator's monitor: the scoring window and the display's board beside it.
        shoot_hall(os.path.join(SHOTS, "jury-audience-board.png"), (0, 0, 1280, 1080))

    # The viewers' page from the phones' board.
    click(find(app, "评委手机打分…", pyatspi.ROLE_PUSH_BUTTON))
    phones = wait_for(lambda: find_window(app, "评委手机打分"), "the phones' board")
    click(find(phones, "开启服务", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: find(phones, "停止服务", pyatspi.ROLE_PUSH_BUTTON), "the service started")
    viewer = wait_for(lambda: next((n.name for n in descendants(
        phones, lambda n: n.getRole() == pyatspi.ROLE_LABEL and "/v/" in (n.name or ""))), None),
        "the viewers' address on the board")
    check(re.fullmatch(r"http://[0-9.]+:\d+/v/[A-Za-z0-9_-]{16,}", viewer) is not None,
          "the viewers' address is a token address of its own: " + viewer)
    judge_address = next(n.name for n in descendants(
        phones, lambda n: n.getRole() == pyatspi.ROLE_LABEL and "/j/" in (n.name or "")))
    viewer = re.sub(r"^http://[^/]+", "http://127.0.0.1:" + viewer.split(":")[2].split("/")[0],
                    viewer)
    judge_address = re.sub(r"^http://[^/]+", re.match(r"http://[^/]+", viewer).group(0),
                           judge_address)
    click(find(phones, "关闭", pyatspi.ROLE_PUSH_BUTTON))

    driver.get(viewer)
    wait_for(lambda: page(driver, "conn") == "已连接", "the viewers' page connected")
    wait_for(lambda: page(driver, "itemName") == HOSTILE_NAME, "the third item on the page")
    check(page(driver, "publisher") == HOSTILE_PUBLISHER, "the publisher as text on the page")
    check(not driver.find_elements(By.CSS_SELECTOR, "#itemName b, img"),
          "no markup from the database became an element")
    check(driver.title == "现场大屏", "no script from the database ran: %r" % driver.title)
    check(page(driver, "theme") == THEME, "the theme on the page")
    check(page(driver, "position") == "3/3", "the place on the page")

    # The first item chosen in the window: both follow.
    first = ITEMS[0][0]
    choose_item(app, first)
    wait_for(lambda: first in display_texts(display), "the first item on the display")
    check("1/3" in display_texts(display), "1/3 on the display")
    wait_for(lambda: page(driver, "itemName") == first, "the first item on the page")

    # Boxes filled one by one: the display and the page show them as they come.
    scores = ["92", "85", "88", "79.5", "90"]
    for judge, score in enumerate(scores, 1):
        set_text(find(app, "%d号评委" % judge, pyatspi.ROLE_TEXT), score)
        wait_for(lambda: score in display_texts(display), "judge %d's score on the display" % judge)
        wait_for(lambda: ("%d号评委" % judge, score) in judge_cells(driver),
                 "judge %d's score on the page" % judge)
    check("去掉最高分" not in display_texts(display), "nothing marked before the statistics run")
    if SHOTS:
        shoot_hall(os.path.join(SHOTS, "jury-audience-scoring.png"))

    # The statistics run reveals the window's own results.
    click(find(app, "数据统计", pyatspi.ROLE_PUSH_BUTTON))
    final = wait_for(lambda: window_text(app, "本项目最终得分"), "the final score in the window")
    average = window_text(app, "本次计算平均分")
    texts = wait_for(lambda: (lambda t: t if final in t else None)(display_texts(display)),
                     "the final score on the display")
    check("去掉最高分" in texts and "去掉最低分" in texts, "the dropped scores marked: %r" % texts)
    check("平均分  " + average in texts, "the average as the window has it")
    wait_for(lambda: page(driver, "final") == final, "the final score on the page")
    highest = driver.find_elements(By.CSS_SELECTOR, "#judges .judge.highest .score")
    lowest = driver.find_elements(By.CSS_SELECTOR, "#judges .judge.lowest .score")
    check([h.text for h in highest] == ["92"] and [x.text for x in lowest] == ["79.5"],
          "the page marks 92 and 79.5 as dropped")
    if SHOTS:
        shoot_hall(os.path.join(SHOTS, "jury-audience-revealed.png"))

    # The ranking board on demand.
    click(find(board, "显示排名榜", pyatspi.ROLE_CHECK_BOX))
    texts = wait_for(lambda: (lambda t: t if "排 名 榜" in t else None)(display_texts(display)),
                     "the ranking board on the display")
    check("第1名" in texts and first in texts and final in texts,
          "the computed item first on the board: %r" % texts)
    check(ITEMS[1][0] not in texts, "an item not computed is not on the board")
    wait_for(lambda: [c.text for c in driver.find_elements(By.CSS_SELECTOR, "#rowsBody td")]
             == ["第1名", first, ITEMS[0][1], final], "the ranking board on the page")
    if SHOTS:
        shoot_hall(os.path.join(SHOTS, "jury-audience-ranking.png"))
        driver.save_screenshot(os.path.join(SHOTS, "jury-audience-viewer-ranking.png"))
    click(find(board, "显示排名榜", pyatspi.ROLE_CHECK_BOX))
    wait_for(lambda: page(driver, "final") == final and
             driver.find_element(By.ID, "results").is_displayed(), "the page back on the item")
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "jury-audience-viewer.png"))

    # Only the count until the run, as the operator may choose.
    click(find(board, "评分统计后再显示", pyatspi.ROLE_CHECK_BOX))
    second = ITEMS[1][0]
    choose_item(app, second)
    wait_for(lambda: second in display_texts(display), "the second item on the display")
    set_text(find(app, "1号评委", pyatspi.ROLE_TEXT), "77")
    set_text(find(app, "2号评委", pyatspi.ROLE_TEXT), "81")
    wait_for(lambda: "已有 2 位评委评分" in display_texts(display), "the count on the display")
    check("77" not in display_texts(display), "no score shown before the run")
    wait_for(lambda: page(driver, "count") == "已有 2 位评委评分", "the count on the page")
    check(judge_cells(driver) == [], "no score on the page before the run")

    # A judge's token opens no viewer's page; the viewers' token no judge's; a viewer cannot
    # submit.
    judge_token = judge_address.rsplit("/", 1)[1]
    viewer_token = viewer.rsplit("/", 1)[1]
    base = re.match(r"http://[^/]+", viewer).group(0)
    check(status_of(base + "/v/" + judge_token) == 403, "a judge's token opens no viewer's page")
    check(status_of(base + "/j/" + viewer_token) == 403, "the viewers' token opens no judge's page")
    answer = driver.execute_async_script(VIEWER_SUBMITS, viewer)
    check(answer.get("first") == "view" and answer.get("code") == 1008,
          "a viewer that submits is cut off: %r" % answer)
    check(all(window_text(app, "%d号评委" % j) == "" for j in range(3, 21)),
          "no box filled by the viewer")

    # The service switched off and on again, as when the hall's network drops for a while: the
    # page notices, comes back by itself on the same address and shows the window as it is now.
    click(find(app, "评委手机打分…", pyatspi.ROLE_PUSH_BUTTON))
    phones = wait_for(lambda: find_window(app, "评委手机打分"), "the phones' board again")
    click(find(phones, "停止服务", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: page(driver, "conn") != "已连接", "the page noticed the service gone")
    click(wait_for(lambda: find(phones, "开启服务", pyatspi.ROLE_PUSH_BUTTON), "the switch"))
    wait_for(lambda: page(driver, "conn") == "已连接", "the page reconnected by itself",
             timeout=30)
    click(find(phones, "关闭", pyatspi.ROLE_PUSH_BUTTON))
    set_text(find(app, "3号评委", pyatspi.ROLE_TEXT), "83")
    wait_for(lambda: page(driver, "count") == "已有 3 位评委评分",
             "a change after reconnecting on the page")

    # Esc closes the display; the board's switch says so.
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1", "key", "Escape"],
                   check=True, timeout=10)
    wait_for(lambda: display_window(app) is None, "the display closed by Esc")
    wait_for(lambda: find(board, "打开大屏", pyatspi.ROLE_PUSH_BUTTON), "the switch says 打开大屏")


if __name__ == "__main__":
    main()
