#!/usr/bin/python3
"""End-to-end run of the judges' phone scoring: Jury with a new review database and two items,
the board opened from the scoring window and its service switched on, a judge's page opened in a
headless Chromium like a phone would, a score keyed in and submitted and seen in the judge's box,
the item switched in the window and the page following it, twenty judges submitting at once over
their own connections, and a wrong address refused. The window is driven through the
accessibility tree and real X input, the page through WebDriver.

With E2E_SCREENSHOTS=<folder> the phone page, the board and the scoring window are photographed
into that folder."""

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
from jury_e2e import (ITEMS, check, click, combo_text, descendants, end, find,  # noqa: E402
                      find_app, finish, new_database_with_items, text_of, wait_for, window_text)
from browser import adopt_orphans, end_adopted, start_browser  # noqa: E402

JURY = sys.argv[1]
THEME = "第五届学术年会论文评审"
BOARD = "评委手机打分"
FROM_PHONE = "来自评委手机，尚未统计"
SHOTS = os.environ.get("E2E_SCREENSHOTS")


def judge_value(judge):
    """What simulated judge 1 … 20 submits: a different score for each."""
    return "%d.5" % (60 + judge)


# --- the board ---

def find_board(app):
    return next(descendants(app, lambda n: n.name == BOARD and n.getRole() in (
        pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
        and n.getState().contains(pyatspi.STATE_SHOWING)), None)


def card_labels(board, judge):
    """The labels of judge 1 … 20's card: its title, QR code, address and status."""
    title = find(board, "%d号评委" % judge, pyatspi.ROLE_LABEL, showing=False)
    return [n for n in title.parent if n is not None and n.getRole() == pyatspi.ROLE_LABEL]


def judge_address(board, judge):
    return next((n.name for n in card_labels(board, judge) if n.name.startswith("http://")),
                None)


def judge_status(board, judge):
    return next((n.name for n in card_labels(board, judge)
                 if n.name.startswith(("未连接", "已连接"))), None)


def board_counts(board):
    label = next(descendants(board, lambda n: n.getRole() == pyatspi.ROLE_LABEL and re.fullmatch(
        r"已连接 \d+/20　已提交 \d+/20", n.name or "")), None)
    return label.name if label is not None else None


def open_board(app):
    click(find(app, "评委手机打分…", pyatspi.ROLE_PUSH_BUTTON))
    board = wait_for(lambda: find_board(app), "the board " + BOARD)
    time.sleep(0.3)
    return board


# --- the phone ---

def page_text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def press(driver, key):
    driver.find_element(By.CSS_SELECTOR, '#keypad button[data-key="%s"]' % key).click()


# Twenty judges' connections opened at once from the page: each waits for its hello, and once all
# are there every judge submits their own score; the answer maps each judge to the value
# accepted, or to why not.
TWENTY_JUDGES = """
const addresses = arguments[0], values = arguments[1], done = arguments[arguments.length - 1];
const sockets = [], hellos = [], outcome = {};
let waiting = addresses.length, finished = false;
const timer = setTimeout(() => finish("timed out"), 20000);
function finish(error) {
  if (finished) return;
  finished = true;
  clearTimeout(timer);
  done({error: error || null, outcome: outcome});
}
function settle(judge, what) {
  if (judge in outcome) return;
  outcome[judge] = what;
  if (--waiting === 0) finish();
}
function submitAll() {
  sockets.forEach((ws, i) => ws.send(JSON.stringify(
    {type: "submit", item: hellos[i].item.seq, value: values[i], ref: 1})));
}
addresses.forEach((address, i) => {
  const judge = String(i + 1);
  const ws = new WebSocket(address.replace(/^http:/, "ws:") + "/ws");
  sockets.push(ws);
  ws.onmessage = (event) => {
    const m = JSON.parse(event.data);
    if (m.type === "hello" && !hellos[i]) {
      hellos[i] = m;
      if (hellos.filter(Boolean).length === addresses.length) submitAll();
    } else if (m.type === "accepted" && m.ref === 1) {
      settle(judge, m.value);
    } else if (m.type === "refused") {
      settle(judge, "refused: " + m.reason);
    }
  };
  ws.onclose = (event) => settle(judge, "closed " + event.code);
});
window.judgeSockets = sockets;
"""


# --- photographs ---

def shoot_window(title, path):
    """The showing top-level window with that title, as X shows it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^%s$" % re.escape(title)],
                           capture_output=True, text=True, timeout=10).stdout.split()
    check(bool(found), "window %s found for its photograph" % title)
    if found:
        subprocess.run(["xdotool", "windowraise", found[-1]], check=True, timeout=10)
        time.sleep(0.8)
        subprocess.run(["import", "-frame", "-window", found[-1], path], check=True, timeout=30)


# --- the browser's leftovers ---

def main():
    # Everything here is on this machine: no proxy stands between the browser, WebDriver or the
    # requests and the service.
    for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                     "ALL_PROXY"):
        os.environ.pop(variable, None)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
    temp = tempfile.mkdtemp(prefix="jury-phones-e2e-")
    adopt_orphans()
    manager = None
    if SHOTS and shutil.which("openbox"):
        # Photographs show the windows with their title bars.
        manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0,
                 "the window manager to take the screen")
    proc = subprocess.Popen([JURY], cwd=os.path.dirname(JURY), env=env)
    driver = None
    try:
        app = wait_for(find_app, "Jury on the accessibility bus")
        wait_for(lambda: find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window")
        new_database_with_items(app, JURY, theme=THEME)
        driver = start_browser(os.path.join(temp, "profile"))
        run(app, driver)
    finally:
        if driver is not None:
            driver.quit()
        end(proc, manager)
        end_adopted()
        shutil.rmtree(temp, ignore_errors=True)
    finish()


def run(app, driver):
    board = open_board(app)
    click(find(board, "开启服务", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: find(board, "停止服务", pyatspi.ROLE_PUSH_BUTTON), "the service started")
    address = wait_for(lambda: judge_address(board, 3), "judge 3's address on the board")
    check(re.fullmatch(r"http://[0-9.]+:\d+/j/[A-Za-z0-9_-]{16,}", address) is not None,
          "judge 3's address is a token address: " + address)
    check(judge_status(board, 3) == "未连接", "judge 3 not connected yet")

    # Judge 3's phone opens the page and sees the event and the item on display.
    shown = text_of(combo_text(app, "评审项目："))
    check(shown in [name for name, _ in ITEMS], "an item on display: " + shown)
    driver.get(address)
    wait_for(lambda: page_text(driver, "conn") == "已连接", "the page connected")
    wait_for(lambda: page_text(driver, "itemName") == shown, "the item on display on the page")
    check(page_text(driver, "theme") == THEME, "the theme on the page")
    check(page_text(driver, "judgeName") == "3号评委", "the page is judge 3's")
    wait_for(lambda: judge_status(board, 3) == "已连接", "judge 3 connected on the board")

    for key in ("8", "8", ".", "5"):
        press(driver, key)
    check(page_text(driver, "display") == "88.5", "88.5 keyed in")
    driver.find_element(By.ID, "submit").click()
    wait_for(lambda: page_text(driver, "status") == "已提交 88.5", "已提交 88.5 on the page")
    check(page_text(driver, "message") == "", "no message on the page")
    wait_for(lambda: window_text(app, "3号评委") == "88.5", "88.5 in judge 3's box")
    box = find(app, "3号评委", pyatspi.ROLE_TEXT)
    check(box.description == FROM_PHONE, "judge 3's box marked as from the phone: %r"
          % box.description)
    check(window_text(app, "2号评委") == "", "judge 2's box untouched")
    wait_for(lambda: judge_status(board, 3) == "已连接，已提交 88.5", "the board shows the score")
    if SHOTS:
        driver.save_screenshot(os.path.join(SHOTS, "judge-phone-page.png"))

    # The service switched off and on again, as when a phone loses the network for a while: the
    # page notices, comes back by itself on the same address and still knows what was submitted.
    click(find(board, "停止服务", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: page_text(driver, "conn") != "已连接", "the page noticed the service gone")
    click(wait_for(lambda: find(board, "开启服务", pyatspi.ROLE_PUSH_BUTTON), "the switch"))
    wait_for(lambda: page_text(driver, "conn") == "已连接", "the page reconnected by itself",
             timeout=30)
    check(judge_address(board, 3) == address, "judge 3's address kept")
    wait_for(lambda: page_text(driver, "status") == "已提交 88.5",
             "the submitted score still shown after reconnecting")

    # The other item chosen in the window's list: the page follows it, with nothing submitted.
    other = next(name for name, _ in ITEMS if name != shown)
    click(find(board, "关闭", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: find_board(app) is None, "the board closed")
    combo = combo_text(app, "评审项目：").parent
    extents = combo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width - 8),
                    str(extents.y + extents.height // 2), "click", "1"], check=True, timeout=10)
    entry = wait_for(lambda: find(app, other, pyatspi.ROLE_LIST_ITEM), "the list of items")
    time.sleep(0.3)
    click(entry)
    wait_for(lambda: text_of(combo_text(app, "评审项目：")) == other, "the other item on display")
    check(window_text(app, "3号评委") == "", "judge 3's box empty for the other item")
    wait_for(lambda: page_text(driver, "itemName") == other, "the other item on the page")
    check(page_text(driver, "status") == "", "nothing submitted for the other item on the page")
    check(page_text(driver, "display") == "请输入评分", "the page's entry emptied")

    # Twenty judges at once, each on their own address.
    board = open_board(app)
    check(judge_status(board, 3) == "已连接", "judge 3 still connected, nothing submitted")
    addresses = [judge_address(board, judge) for judge in range(1, 21)]
    check(len(set(addresses)) == 20 and all(addresses), "twenty different addresses")
    values = [judge_value(judge) for judge in range(1, 21)]
    answer = driver.execute_async_script(TWENTY_JUDGES, addresses, values)
    check(answer["error"] is None, "twenty judges answered (%s)" % answer["error"])
    outcome = answer["outcome"]
    check(all(outcome.get(str(judge)) == judge_value(judge) for judge in range(1, 21)),
          "every judge's score accepted: %r" % outcome)
    wait_for(lambda: all(window_text(app, "%d号评委" % judge) == judge_value(judge)
                         for judge in range(1, 21)), "twenty boxes filled")
    boxes = [find(app, "%d号评委" % judge, pyatspi.ROLE_TEXT) for judge in range(1, 21)]
    check(all(text_of(b) == judge_value(judge) and b.description == FROM_PHONE
              for judge, b in enumerate(boxes, 1)), "every box holds its own judge's score")
    wait_for(lambda: board_counts(board) == "已连接 20/20　已提交 20/20", "the board's counts")
    check(judge_status(board, 7) == "已连接，已提交 " + judge_value(7), "judge 7's card")
    # The page's own connection was judge 3's: the newer one took its place.
    wait_for(lambda: page_text(driver, "conn") == "已断开", "the page cut off by the newer one")
    if SHOTS:
        shoot_window(BOARD, os.path.join(SHOTS, "judge-phones-board.png"))
    driver.execute_script("window.judgeSockets.forEach(ws => ws.close());")
    wait_for(lambda: board_counts(board) == "已连接 0/20　已提交 20/20",
             "the board sees the phones gone")

    # A made-up token gets nothing.
    wrong = re.sub(r"/j/.*$", "/j/" + "A" * 22, address)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        status = opener.open(wrong, timeout=10).status
    except urllib.error.HTTPError as e:
        status = e.code
    check(status == 403, "a wrong token refused with 403 (%s)" % status)
    try:
        right = opener.open(addresses[0], timeout=10).status
    except urllib.error.HTTPError as e:
        right = e.code
    check(right == 200, "judge 1's own address still served (%s)" % right)

    if SHOTS:
        click(find(board, "关闭", pyatspi.ROLE_PUSH_BUTTON))
        wait_for(lambda: find_board(app) is None, "the board closed")
        window = next(n for n in app if n is not None and n.name != BOARD
                      and n.getState().contains(pyatspi.STATE_SHOWING))
        # The pointer over the empty foot of the scores' frame, where no hover help shows.
        frame = find(app, "评分情况").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(frame.x + frame.width // 2),
                        str(frame.y + frame.height - 12)], check=True, timeout=10)
        shoot_window(window.name, os.path.join(SHOTS, "jury-phone-scores.png"))


if __name__ == "__main__":
    main()
