#!/usr/bin/python3
"""Reads every file of the spreadsheet corpus with the suite's readers (build/bin/dump_workbook)
and with a reference reader from Debian, compares them cell by cell and prints one line per class
and format: equal / different (by cause) / refused (with the message) / crash / hang / over 5 s.

    bench/corpus_check.py [--dump build/bin/dump_workbook] [--corpus ../shared/corpus]
                          [--details out.tsv] [--jobs 2]

References: python3-xlrd (.xls), python3-openpyxl (.xlsx), python3-pandas with python3-odf (.ods),
Python's csv module (.csv). Normal forms of a cell: N:number to 15 significant digits, S:text,
B:1/0, D:yyyy-mm-dd+seconds of the day, T:seconds of the day for a time alone; empty cells, empty
texts and error values (#DIV/0! and the like) are left out on both sides (the readers read errors
as empty cells). A .csv field is compared as text: the reader's value written back as text must
equal the field; when it differs only in how a number is written ("000123" read as 123) the cause
says so. Each reference runs in its own process with a time limit, so a hostile file cannot stop
the check."""

import argparse
import io
import collections
import concurrent.futures
import os
import subprocess
import sys
import time

ERRORS = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"}
TIMEOUT = 30
SLOW = 5.0


def esc(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def norm_number(v):
    return "N:%.15g" % float(v)


def norm_datetime(dt):
    import datetime
    if isinstance(dt, datetime.datetime):
        secs = dt.hour * 3600 + dt.minute * 60 + dt.second + round(dt.microsecond / 1e6)
        return "D:%s+%d" % (dt.date().isoformat(), secs)
    if isinstance(dt, datetime.date):
        return "D:%s+0" % dt.isoformat()
    if isinstance(dt, datetime.time):
        return "T:%d" % (dt.hour * 3600 + dt.minute * 60 + dt.second + round(dt.microsecond / 1e6))
    if isinstance(dt, datetime.timedelta):
        return "N:%.15g" % (dt.total_seconds() / 86400)
    return None


def serial_form(value, datemode):
    import datetime
    import math
    days = math.floor(value)
    secs = round((value - days) * 86400)
    if secs >= 86400:
        days += 1
        secs -= 86400
    if datemode == 0 and days == 0 and secs > 0:
        return "T:%d" % secs
    if datemode:
        epoch = datetime.date(1904, 1, 1)
    else:
        # Serials 1 to 59 lie before the 29 February 1900 that the 1900 system counts.
        epoch = datetime.date(1899, 12, 31) if 1 <= days < 60 else datetime.date(1899, 12, 30)
    try:
        return "D:%s+%d" % ((epoch + datetime.timedelta(days=days)).isoformat(), secs)
    except OverflowError:
        return norm_number(value)


def value_form(v):
    """Normal form of a Python value from openpyxl or pandas; None for an empty cell."""
    import math
    if v is None:
        return None
    if isinstance(v, bool):
        return "B:1" if v else "B:0"
    if isinstance(v, (int, float)):
        if isinstance(v, float) and math.isnan(v):
            return None
        return norm_number(v)
    if isinstance(v, str):
        if v == "" or v in ERRORS:
            return None
        return "S:" + esc(v)
    try:  # pandas Timestamp and NaT
        import pandas
        if v is pandas.NaT:
            return None
        if isinstance(v, pandas.Timestamp):
            v = v.to_pydatetime()
        if isinstance(v, pandas.Timedelta):
            v = v.to_pytimedelta()
    except ImportError:
        pass
    form = norm_datetime(v)
    return form if form else "S:" + esc(str(v))


def reference_dump(path):
    """Prints the reference's view of path in dump_workbook's format."""
    ext = os.path.splitext(path)[1].lower()
    out = []
    # The references print warnings to standard output: they go to standard error instead.
    stdout, sys.stdout = sys.stdout, sys.stderr
    if ext == ".xls":
        import xlrd
        book = xlrd.open_workbook(path, on_demand=False)
        for s, sheet in enumerate(book.sheets()):
            out.append("#sheet\t" + esc(sheet.name))
            for r in range(sheet.nrows):
                for c in range(sheet.ncols):
                    cell = sheet.cell(r, c)
                    t = cell.ctype
                    if t == xlrd.XL_CELL_TEXT and cell.value != "":
                        out.append("%d\t%d\t%d\tS:%s" % (s, r, c, esc(cell.value)))
                    elif t == xlrd.XL_CELL_NUMBER:
                        out.append("%d\t%d\t%d\t%s" % (s, r, c, norm_number(cell.value)))
                    elif t == xlrd.XL_CELL_DATE:
                        out.append("%d\t%d\t%d\t%s" % (s, r, c, serial_form(cell.value,
                                                                             book.datemode)))
                    elif t == xlrd.XL_CELL_BOOLEAN:
                        out.append("%d\t%d\t%d\tB:%d" % (s, r, c, 1 if cell.value else 0))
    elif ext == ".xlsx":
        import openpyxl
        book = openpyxl.load_workbook(path, data_only=True)
        for s, sheet in enumerate(book.worksheets):
            out.append("#sheet\t" + esc(sheet.title))
            for (r, c), cell in sorted(sheet._cells.items()):
                if cell.data_type == "e":
                    continue
                form = value_form(cell.value)
                if form:
                    out.append("%d\t%d\t%d\t%s" % (s, r - 1, c - 1, form))
    elif ext == ".ods":
        import pandas
        frames = pandas.read_excel(path, engine="odf", sheet_name=None, header=None)
        for s, (name, frame) in enumerate(frames.items()):
            out.append("#sheet\t" + esc(str(name)))
            for r, row in enumerate(frame.itertuples(index=False)):
                for c, v in enumerate(row):
                    form = value_form(v)
                    if form:
                        out.append("%d\t%d\t%d\t%s" % (s, r, c, form))
    else:
        import csv
        raw = open(path, "rb").read()
        if raw.startswith(b"\xef\xbb\xbf"):
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("gb18030")
        out.append("#sheet\t" + esc(os.path.splitext(os.path.basename(path))[0]))
        for r, row in enumerate(csv.reader(io.StringIO(text, newline=""))):
            for c, field in enumerate(row):
                if field != "":
                    out.append("0\t%d\t%d\tS:%s" % (r, c, esc(field)))
    sys.stdout = stdout
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


def parse(text):
    sheets, cells = [], {}
    for line in text.split("\n"):
        if line.startswith("#sheet\t"):
            sheets.append(line[7:])
        elif line and not line.startswith("#"):
            fields = line.split("\t", 3)
            if len(fields) == 4:
                cells[(int(fields[0]), int(fields[1]), int(fields[2]))] = fields[3]
    return sheets, cells


def as_csv_text(form):
    kind, value = form[0], form[2:]
    if kind == "S":
        return value
    if kind == "B":
        return "TRUE" if value == "1" else "FALSE"
    if kind == "D":
        date, secs = value.split("+")
        secs = int(secs)
        return date if secs == 0 else "%s %02d:%02d:%02d" % (date, secs // 3600, secs // 60 % 60,
                                                             secs % 60)
    return value


def compare(ext, ours, ref):
    """'' when equal, otherwise the cause of the first kind of difference found."""
    our_sheets, our_cells = parse(ours)
    ref_sheets, ref_cells = parse(ref)
    causes = collections.Counter()
    if our_sheets != ref_sheets:
        causes["worksheet list"] += 1
    for key in set(our_cells) | set(ref_cells):
        a, b = our_cells.get(key), ref_cells.get(key)
        if a == b:
            continue
        if ext == ".csv" and a is not None and b is not None:
            text = as_csv_text(a)
            if text == b[2:]:
                continue
            try:
                if float(text) == float(b[2:].strip()):
                    causes["number written differently"] += 1
                    continue
            except ValueError:
                pass
            causes["csv text"] += 1
        elif a is None:
            causes["cell missing (%s)" % b[0]] += 1
        elif b is None:
            causes["extra cell (%s)" % a[0]] += 1
        elif a[0] != b[0]:
            causes["kind %s, reference %s" % (a[0], b[0])] += 1
        else:
            causes["value (%s)" % a[0]] += 1
    if not causes:
        return ""
    return ", ".join(c for c, _ in causes.most_common(2))


def check(path, dump):
    ext = os.path.splitext(path)[1].lower()
    start = time.monotonic()
    try:
        run = subprocess.run([dump, path], capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return ext, "hang", "over %d s" % TIMEOUT
    elapsed = time.monotonic() - start
    if run.returncode != 0:
        return ext, "crash", "exit status %d" % run.returncode
    ours = run.stdout.decode("utf-8", "replace")
    try:
        ref = subprocess.run([sys.executable, __file__, "--reference", path], capture_output=True,
                             timeout=120)
        ref_ok = ref.returncode == 0
        ref_text = ref.stdout.decode("utf-8", "replace")
        ref_error = ref.stderr.decode("utf-8", "replace").strip().splitlines()[-1:] or [""]
    except subprocess.TimeoutExpired:
        ref_ok, ref_text, ref_error = False, "", ["reference timed out"]
    slow = " (over 5 s: %.1f s)" % elapsed if elapsed > SLOW else ""
    if ours.startswith("#refused\t"):
        message = ours.split("\t", 1)[1].strip()
        rightly = "reference refuses too" if not ref_ok else "reference reads it"
        return ext, "refused" + slow, "%s [%s]" % (message, rightly)
    if not ref_ok:
        return ext, "read, reference refuses" + slow, ref_error[0][:120]
    cause = compare(ext, ours, ref_text)
    return ext, ("equal" if not cause else "different") + slow, cause


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--reference":
        reference_dump(sys.argv[2])
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", default=os.path.join(root, "build/bin/dump_workbook"))
    # ../shared/corpus from the project's root, or from a folder above it (a worktree).
    corpus = os.path.join(root, "../shared/corpus")
    folder = root
    while not os.path.isdir(corpus) and os.path.dirname(folder) != folder:
        folder = os.path.dirname(folder)
        corpus = os.path.join(folder, "shared/corpus")
    parser.add_argument("--corpus", default=corpus)
    parser.add_argument("--details")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    files = []
    for folder, _, names in os.walk(args.corpus):
        for name in names:
            if os.path.splitext(name)[1].lower() in (".xls", ".xlsx", ".ods", ".csv"):
                files.append(os.path.join(folder, name))
    files.sort()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda f: check(f, args.dump), files))
    if args.details:
        with open(args.details, "w") as f:
            for path, (ext, cls, why) in zip(files, results):
                f.write("%s\t%s\t%s\n" % (os.path.relpath(path, args.corpus), cls, why))
    for ext in (".xls", ".xlsx", ".ods", ".csv"):
        classes = collections.Counter(cls for e, cls, _ in results if e == ext)
        total = sum(classes.values())
        print("%s: %d files" % (ext, total))
        for cls, count in classes.most_common():
            whys = collections.Counter(why for e, c, why in results if e == ext and c == cls)
            detail = "; ".join("%s ×%d" % (w, n) for w, n in whys.most_common(4) if w)
            print("  %-32s %4d   %s" % (cls, count, detail[:300]))


if __name__ == "__main__":
    main()
