#!/usr/bin/python3
"""End-to-end run of Jury's spreadsheet conversion: the setup dialog's third option, the
30-row .xls list chosen in the conversion window, the three columns assigned by clicking, and the
converted items shown at once in the scoring window. Controls are found by their accessible
names; clicks are real X input (xdotool). With E2E_SCREENSHOT=<file.png> the conversion window is
photographed with its worksheet loaded."""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jury_e2e import (check, click, end, find, find_app, finish, wait_for,  # noqa: E402
                      window_text)

JURY = sys.argv[1]
# E2E_WORKBOOK names another workbook of the same rows (.xlsx, .ods, .csv) to convert instead.
SOURCE = os.environ.get("E2E_WORKBOOK") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "conversion", "评审项目.xls")
CONVERT_OPTION = "打开Excel评审项目文件（*.xls），并转换为评审项目数据库（*.mdb）"


def main():
    folder = os.path.dirname(JURY)
    # The conversion window's lists start in the program's current folder.
    shutil.copy(SOURCE, folder)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
    # The photograph shows the window with its title bar, so a window manager draws one.
    manager = None
    if os.environ.get("E2E_SCREENSHOT") and shutil.which("openbox"):
        manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0,
                 "the window manager to take the screen")
    proc = subprocess.Popen([JURY], cwd=folder, env=env)
    try:
        run(folder)
    finally:
        end(proc, manager)
    finish()


def list_item(app, name):
    return find(app, name, pyatspi.ROLE_LIST_ITEM)


def run(folder):
    app = wait_for(find_app, "Jury on the accessibility bus")
    click(wait_for(lambda: find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window"))
    option = wait_for(lambda: find(app, CONVERT_OPTION, pyatspi.ROLE_RADIO_BUTTON),
                      "the setup dialog's conversion option")
    time.sleep(0.3)
    click(option)
    time.sleep(0.3)
    click(find(app, "确 定", pyatspi.ROLE_PUSH_BUTTON))

    # The conversion window lists the workbook; a click opens it and lists its columns.
    source = wait_for(lambda: list_item(app, os.path.basename(SOURCE)),
                      "the workbook in the file list")
    time.sleep(0.3)
    click(source)
    column = wait_for(lambda: list_item(app, "项目名称 【字符型：255】"), "the column list")
    check(window_text(app, "表中记录数") == "30", "30 data rows counted")
    for role, entry in (("评审项目", "项目名称 【字符型：255】"),
                        ("发 布 者", "发布者 【字符型：255】"),
                        ("初 审 分", "初审分 【字符型：255】")):
        click(find(app, role, pyatspi.ROLE_RADIO_BUTTON))
        time.sleep(0.2)
        click(list_item(app, entry))
        wanted = entry.split(" ")[0]
        wait_for(lambda: window_text(app, role) == wanted, "%s assigned" % wanted)
    check(column is not None, "columns assigned by clicking")

    shot = os.environ.get("E2E_SCREENSHOT")
    if shot:
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", shot], check=True)

    click(find(app, "确　定", pyatspi.ROLE_PUSH_BUTTON))
    record = wait_for(lambda: re.fullmatch(r"【评审项目\.mdb】(\d+)/(\d+)",
                                           window_text(app, "记录信息：")),
                      "the converted database in the scoring window")
    check(record.group(2) == "27", "27 items listed (%s)" % record.group(0))

    con = sqlite3.connect(os.path.join(folder, "Data", "评审项目.mdb"))
    rows = con.execute("select 项目名称, 发布者, 初审分 from 评审项目").fetchall()
    con.close()
    check(len(rows) == 27, "27 items stored")
    check(rows[0][0] == "项目01：城市水资源调查" and rows[0][1] == "发布者01"
          and rows[0][2] == 85, "first item as in the sheet: %r" % (rows[0],))
    check([r[2] for r in rows[:4]] == [85, 88.5, 0, None],
          "prior scores 85 / 88.5分 / abc / empty: %r" % ([r[2] for r in rows[:4]],))


if __name__ == "__main__":
    main()
