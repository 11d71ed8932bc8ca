#!/usr/bin/python3
"""Reads an exported .xlsx or .docx back with openpyxl or python-docx and prints what it holds as
JSON, for the export tests to compare cell by cell."""

import json
import sys


def border_styles(cell):
    b = cell.border
    return [b.left.style, b.right.style, b.top.style, b.bottom.style]


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            cells[cell.coordinate] = {
                "value": cell.value,
                "font": cell.font.name,
                "size": float(cell.font.sz) if cell.font.sz else None,
                "borders": border_styles(cell),
            }
    return {"sheets": book.sheetnames, "cells": cells,
            "max_row": sheet.max_row, "max_column": sheet.max_column}


def run_fonts(paragraph):
    from docx.oxml.ns import qn
    fonts = []
    for run in paragraph.runs:
        rpr = run._element.rPr
        east = None
        if rpr is not None and rpr.rFonts is not None:
            east = rpr.rFonts.get(qn("w:eastAsia"))
        fonts.append({"text": run.text, "name": run.font.name, "eastAsia": east,
                      "size": run.font.size.pt if run.font.size else None,
                      "bold": run.font.bold})
    return fonts


def read_docx(path):
    import docx
    from docx.oxml.ns import qn
    document = docx.Document(path)
    body = document.element.body
    order = [child.tag.split("}")[1] for child in body.iterchildren()]
    paragraphs = [{"text": p.text, "alignment": str(p.alignment), "runs": run_fonts(p)}
                  for p in document.paragraphs]
    tables = []
    for table in document.tables:
        rows = []
        for row in table.rows:
            cells = []
            for tc in row._tr.tc_lst:
                tcpr = tc.tcPr
                valign = None
                if tcpr is not None:
                    v = tcpr.find(qn("w:vAlign"))
                    valign = v.get(qn("w:val")) if v is not None else None
                cell = docx.table._Cell(tc, table)
                cells.append({"text": cell.text, "span": tc.grid_span, "vAlign": valign,
                              "alignments": [str(p.alignment) for p in cell.paragraphs],
                              "runs": [r for p in cell.paragraphs for r in run_fonts(p)]})
            rows.append({"height": row.height.pt if row.height is not None else None,
                         "rule": str(row.height_rule), "cells": cells})
        tables.append({"rows": rows, "columns": len(table.columns)})
    section = document.sections[0]
    margins = [section.left_margin.pt, section.right_margin.pt,
               section.top_margin.pt, section.bottom_margin.pt]
    return {"order": order, "paragraphs": paragraphs, "tables": tables, "margins": margins}


def main():
    path = sys.argv[1]
    data = read_xlsx(path) if path.endswith(".xlsx") else read_docx(path)
    print(json.dumps(data, ensure_ascii=False))


if __name__ == "__main__":
    main()
