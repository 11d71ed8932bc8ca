#!/usr/bin/python3
"""End-to-end run of Jury: a new review database, two items, scores typed, statistics with the
left and the right button, the results read back from the window and from the file, and leaving
the program through its question. Controls are found by their accessible names; clicks and typing
are real X input (xdotool)."""

import glob
import os
import re
import sqlite3
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from atspi_ui import (FAILURES, centre, check, click, combo_text, descendants, end,  # noqa: E402,F401
                      find, finish, set_text, text_of, type_into, wait_for, xdotool)
import atspi_ui as ui  # noqa: E402

JURY = sys.argv[1]


def find_app():
    return ui.find_app("Jury")


def window_text(app, name):
    return text_of(find(app, name, pyatspi.ROLE_TEXT))


# The two items every run starts with, as (name, publisher).
ITEMS = [("人工智能导论", "张三"), ("歌曲《春天》", "李四")]


def new_database_with_items(app, jury, theme=None):
    """初始设置 with its proposed new database in Data/ (and the theme typed in when given),
    then the two ITEMS inserted; returns the database file's path."""
    click(find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON))
    ok = wait_for(lambda: find(app, "确 定", pyatspi.ROLE_PUSH_BUTTON), "the setup dialog")
    time.sleep(0.3)
    if theme is not None:
        set_text(find(app, "评审主题", pyatspi.ROLE_TEXT), theme)
    click(ok)
    record = wait_for(lambda: re.fullmatch(r"【(评审-\d{8}-01\.mdb)】0/0",
                                           window_text(app, "记录信息：")),
                      "an empty new database")
    for n, (name, publisher) in enumerate(ITEMS, 1):
        set_text(combo_text(app, "评审项目："), name)
        set_text(combo_text(app, "发 布 者："), publisher)
        click(find(app, "插入项目", pyatspi.ROLE_PUSH_BUTTON))
        wait_for(lambda: window_text(app, "记录信息：").endswith("】%d/%d" % (n, n)),
                 "item %d inserted" % n)
    return os.path.join(os.path.dirname(jury), "Data", record.group(1))


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
    proc = subprocess.Popen([JURY], cwd=os.path.dirname(JURY), env=env)
    try:
        run(proc)
    finally:
        ui.end(proc)
    ui.finish()


def run(proc):
    app = wait_for(find_app, "Jury on the accessibility bus")
    wait_for(lambda: find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window")
    check(find(app, "插入项目", pyatspi.ROLE_PUSH_BUTTON).getState().contains(pyatspi.STATE_ENABLED)
          is False, "插入项目 disabled at start")

    db_file = new_database_with_items(app, JURY)
    check(os.path.isfile(db_file), "database file created in Data/")
    check(window_text(app, "记录信息：").endswith("】2/2"), "two items inserted")

    # Scores typed into judge boxes 1–5, the prior and the additional score.
    for judge, score in enumerate(["80", "85", "90", "95", "70"], 1):
        type_into(find(app, "%d号评委" % judge, pyatspi.ROLE_TEXT), score)
    type_into(find(app, "加上前次初审分", pyatspi.ROLE_TEXT), "88")
    type_into(find(app, "加上项目附加分", pyatspi.ROLE_TEXT), "-1")
    # Typed keys are taken in order: once the last box shows its text, every box has its own.
    wait_for(lambda: window_text(app, "加上项目附加分") == "-1", "the additional score typed")
    check(window_text(app, "4号评委") == "95", "judge 4 reads 95")

    # A screen reader setting a box's whole text keeps to the six characters typing allows.
    judge20 = find(app, "20号评委", pyatspi.ROLE_TEXT)
    set_text(judge20, "1234567890")
    wait_for(lambda: window_text(app, "20号评委") == "123456",
             "judge 20 cut to six characters after setTextContents")
    set_text(judge20, "")
    wait_for(lambda: window_text(app, "20号评委") == "", "judge 20 empty again")

    # Left button: one highest and one lowest dropped.
    click(find(app, "数据统计", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: window_text(app, "本项目最终得分") == "85.2", "final score 85.2")
    check(window_text(app, "去掉一个最高分") == "95", "highest 95")
    check(window_text(app, "去掉一个最低分") == "70", "lowest 70")
    check(window_text(app, "本次计算平均分") == "85", "average 85")
    check(window_text(app, "记录信息：").endswith("】2/2"), "the scored item stays on display")

    # Right button: every score averaged.
    click(find(app, "数据统计", pyatspi.ROLE_PUSH_BUTTON), button=3)
    wait_for(lambda: window_text(app, "本项目最终得分") == "84.6", "final score 84.6")
    check(window_text(app, "去掉一个最高分") == "否", "highest 否 after the right button")
    check(window_text(app, "本次计算平均分") == "84", "average 84")

    # What the file holds.
    con = sqlite3.connect(db_file)
    rows = con.execute("select 项目名称, 最终分, 平均分, 最高分, 最低分, 去高低 from 评审项目").fetchall()
    scores = con.execute("select 评委01, 评委04, 评委06 from 评委评分").fetchall()
    con.close()
    check(len(rows) == 2, "two items stored")
    check(rows[1][0] == "歌曲《春天》" and abs(rows[1][1] - 84.6) < 1e-4
          and rows[1][2] == 84 and rows[1][3] == 95 and rows[1][4] == 70
          and rows[1][5] == "平均值", "results stored: %r" % (rows[1],))
    check(scores == [(80, 95, 0)], "score row stored: %r" % (scores,))

    # Judge names: the right button on 切换评委 opens the boxes for names, the wide button
    # confirms them, a left click shows them on the labels.
    click(find(app, "切换评委", pyatspi.ROLE_PUSH_BUTTON), button=3)
    confirm = wait_for(lambda: find(app, "在评分框中输入或修改评委姓名后点击此键确认。"
                                         "此后可用“切换评委”键切换评委编号与姓名",
                                    pyatspi.ROLE_PUSH_BUTTON), "the confirmation button")
    check(window_text(app, "1号评委") == "", "judge boxes emptied for names")
    set_text(find(app, "1号评委", pyatspi.ROLE_TEXT), "王教授")
    click(confirm)
    wait_for(lambda: window_text(app, "1号评委") == "80", "scores back after confirming")
    click(find(app, "切换评委", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: find(app, "王教授", pyatspi.ROLE_LABEL), "the name on judge 1's label")
    check(find(app, "XX评委", pyatspi.ROLE_LABEL) is not None, "unnamed judges read XX评委")
    check(window_text(app, "王教授") == "80", "judge 1's box named after the judge")

    # Leaving: the question, answered Yes, ends the program.
    click(find(app, "退出系统", pyatspi.ROLE_PUSH_BUTTON))
    yes = wait_for(lambda: next(descendants(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                            and n.name.startswith("是")
                                            and n.getState().contains(pyatspi.STATE_SHOWING)),
                                None), "the exit question with its button 是")
    check(find(app, "确实要退出系统吗？") is not None
          or any("确实要退出系统吗？" in (n.name or "") for n in
                 descendants(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL)),
          "exit question asked")
    click(yes)
    try:
        code = proc.wait(timeout=ui.limit(30))
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "program ended with status 0 after Yes (status %r)" % code)


if __name__ == "__main__":
    main()
