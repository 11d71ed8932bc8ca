#!/usr/bin/python3
"""End-to-end run of the ranking window: the real Jury creates a review database, three items are
scored, 结果排序 opens the ranking, the 最终分 heading is clicked twice with real X input and the
first row is read from the accessibility tree after each click. Then 打印报分 opens the print
dialog, which 取 消 hides."""

import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import jury_e2e as ui  # noqa: E402  (the shared accessibility helpers)

JURY = sys.argv[1]
SHOTS = os.environ.get("SCREENSHOT_DIR")


def column_texts(table, heading):
    """The texts of the data rows, top to bottom, under one heading."""
    t = table.queryTable()
    for c in range(t.nColumns):
        header = t.getColumnHeader(c)
        if header is not None and header.name == heading:
            return [t.getAccessibleAt(r, c).name for r in range(t.nRows)]
    return None


def first_row(table, heading):
    """Texts of the first data row under the headings asked for."""
    return {h: column_texts(table, h)[0] for h in heading}


def scroll_right(table):
    """Brings the last column into view with the End key, as a keyboard user would."""
    ui.wait_for(lambda: table.getState().contains(pyatspi.STATE_FOCUSED), "the grid focused")
    ui.xdotool("key", "End")
    grid = table.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    ui.wait_for(lambda: heading_centre(table, "最终分")[0] < grid.x + grid.width,
                "最终分 scrolled into view")


def heading_centre(table, name):
    """Where the heading stands on the screen. Its own extents ignore the grid's scrolling, so
    the column is taken from the first data cell below it."""
    t = table.queryTable()
    for c in range(t.nColumns):
        header = t.getColumnHeader(c)
        if header is not None and header.name == name:
            cell = t.getAccessibleAt(0, c).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            head = header.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return cell.x + cell.width // 2, head.y + head.height // 2
    return None


def click_heading(table, name):
    x, y = heading_centre(table, name)
    ui.xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    ui.xdotool("click", "1")


def score_item(app, name, publisher, scores):
    ui.set_text(ui.combo_text(app, "评审项目："), name)
    ui.set_text(ui.combo_text(app, "发 布 者："), publisher)
    ui.click(ui.find(app, "插入项目", pyatspi.ROLE_PUSH_BUTTON))
    ui.wait_for(lambda: ui.window_text(app, "1号评委") == "", "judge boxes emptied for " + name)
    for judge, score in enumerate(scores, 1):
        ui.set_text(ui.find(app, "%d号评委" % judge, pyatspi.ROLE_TEXT), score)
    ui.click(ui.find(app, "数据统计", pyatspi.ROLE_PUSH_BUTTON), button=3)
    ui.wait_for(lambda: ui.window_text(app, "本项目最终得分") not in ("", "100.00"),
                "statistics of " + name)


def run(proc):
    app = ui.wait_for(ui.find_app, "Jury on the accessibility bus")
    ui.wait_for(lambda: ui.find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window")
    ui.click(ui.find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON))
    ok = ui.wait_for(lambda: ui.find(app, "确 定", pyatspi.ROLE_PUSH_BUTTON), "the setup dialog")
    time.sleep(0.3)
    ui.click(ok)
    ui.wait_for(lambda: ui.window_text(app, "记录信息：").endswith("】0/0"), "a new database")

    # Final scores 0.6 × average, no prior: 48, 54, 51.
    for name, publisher, scores in [("春天的故事", "张三", ["80", "80"]),
                                    ("我的祖国", "李四", ["90", "90"]),
                                    ("茉莉花", "王五", ["85", "85"])]:
        score_item(app, name, publisher, scores)
    finals = [ui.window_text(app, "本项目最终得分")]
    ui.check(finals == ["51"], "last item scored 51 (%r)" % finals)

    ui.click(ui.find(app, "结果排序", pyatspi.ROLE_PUSH_BUTTON))
    table = ui.wait_for(lambda: ui.find(app, "评审结果排序", pyatspi.ROLE_TABLE), "the ranking grid")
    time.sleep(0.5)
    row = first_row(table, ["序号", "项目名称", "最终分"])
    ui.check(row == {"序号": " 1", "项目名称": "春天的故事", "最终分": "48"},
             "stored order at opening: %r" % row)
    # 最终分 is the last column, beyond the grid's width: scroll to it as a user would.
    scroll_right(table)

    click_heading(table, "最终分")
    ui.wait_for(lambda: column_texts(table, "最终分") == ["48", "51", "54"], "ascending by 最终分")
    row = first_row(table, ["序号", "项目名称", "最终分"])
    ui.check(row == {"序号": " 1", "项目名称": "春天的故事", "最终分": "48"},
             "first click: lowest first %r" % row)

    click_heading(table, "最终分")
    ui.wait_for(lambda: column_texts(table, "最终分") == ["54", "51", "48"], "descending by 最终分")
    row = first_row(table, ["序号", "项目名称", "最终分"])
    ui.check(row == {"序号": " 1", "项目名称": "我的祖国", "最终分": "54"},
             "second click: highest first %r" % row)
    if SHOTS:
        # Back to the first columns for the picture; keys move the current cell, sort nothing.
        ui.xdotool("key", "Home")
        time.sleep(0.8)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "ranking-window.png")],
                       check=False)

    ui.click(ui.find(app, "返  回", pyatspi.ROLE_PUSH_BUTTON))
    ui.wait_for(lambda: ui.find(app, "评审结果排序", pyatspi.ROLE_TABLE) is None,
                "the ranking window closed")
    ui.check(True, "返  回 closes the ranking window")

    # The print dialog from 打印报分: the workbook option chosen at first, 取 消 hides it.
    ui.click(ui.find(app, "打印报分", pyatspi.ROLE_PUSH_BUTTON))
    excel = ui.wait_for(lambda: ui.find(app, "输出全部结果至EXCEL文档", pyatspi.ROLE_RADIO_BUTTON),
                        "the print dialog")
    ui.check(excel.getState().contains(pyatspi.STATE_CHECKED), "the workbook option is chosen")
    ui.click(ui.find(app, "取 消", pyatspi.ROLE_PUSH_BUTTON))
    ui.wait_for(lambda: ui.find(app, "输出全部结果至EXCEL文档", pyatspi.ROLE_RADIO_BUTTON) is None,
                "the print dialog hidden")
    ui.check(True, "取 消 hides the print dialog")


def main():
    # The program looks for the accessibility bus once, at its start: wait until it answers.
    ui.wait_for(lambda: pyatspi.Registry.getDesktop(0).childCount >= 0 or True,
                "the accessibility registry")
    time.sleep(1.0)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
    proc = subprocess.Popen([JURY], cwd=os.path.dirname(JURY), env=env)
    try:
        run(proc)
    finally:
        ui.end(proc)
    ui.finish()


if __name__ == "__main__":
    main()
