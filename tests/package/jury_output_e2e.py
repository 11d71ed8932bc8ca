#!/usr/bin/python3
"""End-to-end run of Jury's results output as a user on a machine without a printer takes it:
a new review database with two items, one scored; then 打印报分 four times, once for each of its
options. The two printer options find no printer, ask whether to print to a PDF file instead and,
answered 是, write it into the documents folder; the Word and Excel options write a .docx and a
.xlsx there. Each file is handed to the desktop's opener and read back: the PDFs' text, the
document's paragraphs and table, the workbook's cells.

The program runs with a home folder of its own (its documents folder), a CUPS address that leads
nowhere (no printer of this machine is used) and stand-ins for xdg-mime and xdg-open that record
what it asks to open."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "jury", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from atspi_ui import check, click, descendants, find, type_into, wait_for  # noqa: E402
import atspi_ui as ui  # noqa: E402
from jury_e2e import ITEMS, new_database_with_items, window_text  # noqa: E402

JURY = sys.argv[1]
THEME = "二〇二六年度作品评审"
NO_PRINTER = "本机没有安装打印机，无法打印。\n\n是否改为输出到PDF文件？"


def fake_tools(folder, opened):
    """xdg-mime that names an application for every type, and xdg-open that records its
    argument, in folder."""
    os.makedirs(folder)
    with open(os.path.join(folder, "xdg-mime"), "w") as f:
        f.write("#!/bin/sh\necho guiheng-test-viewer.desktop\n")
    with open(os.path.join(folder, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >>'%s'\n" % opened)
    for tool in ("xdg-mime", "xdg-open"):
        os.chmod(os.path.join(folder, tool), 0o755)


def plain(text):
    """Text compared as a reader sees it: compatibility forms folded, no blanks or line ends."""
    return re.sub(r"\s+", "", unicodedata.normalize("NFKC", text))


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True).stdout


def opened_files(opened):
    if not os.path.exists(opened):
        return []
    with open(opened) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def choose_output(app, option, opened):
    """打印报分, the option ticked, 确 定; returns the number of files opened before."""
    before = len(opened_files(opened))
    click(wait_for(lambda: find(app, "打印报分", pyatspi.ROLE_PUSH_BUTTON), "打印报分"))
    radio = wait_for(lambda: find(app, option, pyatspi.ROLE_RADIO_BUTTON),
                     "the output dialog's option " + option)
    click(radio)
    wait_for(lambda: radio.getState().contains(pyatspi.STATE_CHECKED), option + " to be ticked")
    click(wait_for(lambda: find(app, "确 定", pyatspi.ROLE_PUSH_BUTTON), "the dialog's 确 定"))
    return before


def answer_pdf_question(app):
    """The question asked when no printer is installed, answered 是."""
    question = wait_for(lambda: find(app, NO_PRINTER, pyatspi.ROLE_LABEL) or next(
        descendants(app, lambda n: n.getRole() == pyatspi.ROLE_LABEL
                    and "是否改为输出到PDF文件" in (n.name or "")), None),
        "the question whether to print to a PDF file")
    check(question.name == NO_PRINTER, "no printer: the program offers a PDF file instead")
    yes = wait_for(lambda: next(descendants(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                            and (n.name or "").startswith("是")
                                            and n.getState().contains(pyatspi.STATE_SHOWING)),
                                None), "the question's button 是")
    click(yes)


def new_file(opened, before, suffix, documents):
    """The file handed to the opener after the first `before` ones, checked to be a finished file
    of that suffix in the documents folder."""
    path = wait_for(lambda: opened_files(opened)[before] if len(opened_files(opened)) > before
                    else None, "a %s file handed to the desktop's opener" % suffix)
    check(os.path.dirname(path) == documents and path.endswith("." + suffix),
          "the %s file is written into the documents folder: %s" % (suffix, path))
    check(os.path.isfile(path) and os.path.getsize(path) > 0, "the %s file is there" % suffix)
    leftovers = [p for p in os.listdir(documents) if p.startswith(".")]
    check(not leftovers, "no half-written file is left beside it: %r" % leftovers)
    return path


def run(app, opened, documents):
    wait_for(lambda: find(app, "初始设置", pyatspi.ROLE_PUSH_BUTTON), "the scoring window")
    new_database_with_items(app, JURY, theme=THEME)
    # The second item, on display, scored; the first stays without scores.
    for judge, score in enumerate(["80", "85", "90", "95", "70"], 1):
        type_into(find(app, "%d号评委" % judge, pyatspi.ROLE_TEXT), score)
    type_into(find(app, "加上前次初审分", pyatspi.ROLE_TEXT), "88")
    type_into(find(app, "加上项目附加分", pyatspi.ROLE_TEXT), "-1")
    wait_for(lambda: window_text(app, "加上项目附加分") == "-1", "the additional score typed")
    click(find(app, "数据统计", pyatspi.ROLE_PUSH_BUTTON))
    wait_for(lambda: window_text(app, "本项目最终得分") == "85.2", "final score 85.2")

    # The item on display to the printer: no printer, so a PDF file.
    before = choose_output(app, "输出单项结果至打印机", opened)
    answer_pdf_question(app)
    single = pdf_text(new_file(opened, before, "pdf", documents))
    for wanted in (ITEMS[1][0], ITEMS[1][1], "85.2", "95", "70"):
        check(plain(wanted) in plain(single), "the single result's PDF shows %s" % wanted)

    # Every item to the printer: the table of both.
    before = choose_output(app, "输出全部结果至打印机", opened)
    answer_pdf_question(app)
    table = pdf_text(new_file(opened, before, "pdf", documents))
    for name, publisher in ITEMS:
        check(plain(name) in plain(table) and plain(publisher) in plain(table),
              "the results table's PDF lists %s of %s" % (name, publisher))
    check("85.2" in table, "the results table's PDF shows the final score 85.2")

    # The item on display to a Word document: a title paragraph and the 9 × 2 table.
    before = choose_output(app, "输出单项结果至WORD文档", opened)
    import docx
    document = docx.Document(new_file(opened, before, "docx", documents))
    paragraphs = [p.text for p in document.paragraphs if p.text.strip()]
    check(any(THEME in p for p in paragraphs), "the document's title names the theme: %r"
          % paragraphs)
    check(len(document.tables) == 1, "the document holds one table")
    if document.tables:
        cells = [[c.text for c in row.cells] for row in document.tables[0].rows]
        check(len(cells) == 9 and all(len(r) == 2 for r in cells),
              "the table has 9 rows of 2 cells: %r" % cells)
        values = [r[-1] for r in cells]
        for wanted in (ITEMS[1][0], ITEMS[1][1]):
            check(wanted in values, "the table's second column holds %s" % wanted)
        for row in (["去掉一个最高分", "95"], ["去掉一个最低分", "70"], ["本项目最终得分", "85.2"]):
            check(row in cells, "the table has the row %r" % (row,))

    # Every item to an Excel workbook: the title, the headings and one row per item.
    before = choose_output(app, "输出全部结果至EXCEL文档", opened)
    import openpyxl
    sheet = openpyxl.load_workbook(new_file(opened, before, "xlsx", documents)).active
    check(THEME in str(sheet["C2"].value or ""), "the workbook's title in C2: %r"
          % sheet["C2"].value)
    headings = [c.value for c in sheet[4]]
    check(any(h and "项目名称" in str(h) for h in headings), "row 4 holds the headings: %r"
          % headings)
    rows = [[c.value for c in row] for row in sheet.iter_rows(min_row=5)
            if any(c.value is not None for c in row)]
    check(len(rows) == 2, "one row per item: %r" % rows)
    texts = [" ".join(str(v) for v in row if v is not None) for row in rows]
    for (name, publisher), text in zip(ITEMS, texts):
        check(name in text and publisher in text, "a row of %s by %s: %r" % (name, publisher, text))
    check(len(texts) == 2 and "85.2" in texts[1], "the scored item's row shows 85.2")


def main():
    home = tempfile.mkdtemp(prefix="jury-output-")
    try:
        opened = os.path.join(home, "opened")
        fake_tools(os.path.join(home, "bin"), opened)
        documents = os.path.join(home, "Documents")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8",
                   HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   CUPS_SERVER=os.path.join(home, "no-cups.sock"),
                   PATH=os.path.join(home, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        env.pop("PRINTER", None)
        env.pop("XDG_DOCUMENTS_DIR", None)
        proc = subprocess.Popen([JURY], cwd=os.path.dirname(JURY), env=env)
        try:
            run(wait_for(lambda: ui.find_app("Jury"), "Jury on the accessibility bus"), opened,
                documents)
        except AssertionError as e:
            check(False, str(e))
        finally:
            ui.end(proc)
        written = sorted(glob.glob(os.path.join(documents, "*")))
        print("written: " + ", ".join(os.path.basename(p) for p in written))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    ui.finish()


if __name__ == "__main__":
    main()
