#!/usr/bin/env bash
# Makes the spreadsheet fixtures of the conversion tests from the CSV sources in
# tests/data/conversion/sources with LibreOffice (headless). The results are committed, so the
# tests never need LibreOffice. Run again after changing a source.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/conversion"
command -v soffice >/dev/null || { echo "soffice (LibreOffice) is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Separate profile, so a desktop LibreOffice that may be running is not disturbed.
profile="-env:UserInstallation=file://$work/profile"
# Comma separated, double quotes, UTF-8, from line 1; quoted fields stay text.
csv_in='CSV:44,34,76,1,,2052,true'

convert() {  # source format outdir
    soffice "$profile" --headless --infilter="$csv_in" --convert-to "$2" --outdir "$3" "$1" >/dev/null
}

# The 30-row list in every format. The worksheet takes the file's name (评审项目).
for target in 'xls:MS Excel 97' 'xlsx:Calc MS Excel 2007 XML' 'ods:calc8'; do
    convert sources/评审项目.csv "$target" .
done
# The same list as CSV files: UTF-8 with a byte order mark, and GB18030.
printf '\xEF\xBB\xBF' > 评审项目-bom.csv
cat sources/评审项目.csv >> 评审项目-bom.csv
iconv -f UTF-8 -t GB18030 sources/评审项目.csv > 评审项目-gb18030.csv
cp sources/评审项目.csv 评审项目.csv

# A workbook of three worksheets (items, other columns, heading only), through a flat ODS file
# built from the three CSV sources.
python3 - "$work/多表.fods" sources/多表-项目.csv sources/多表-其他.csv sources/多表-仅标题.csv <<'PY'
import csv, sys, html
out, *sources = sys.argv[1:]
names = ["项目", "其他", "仅标题"]
parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
         'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
         'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
         'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
         'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
         '<office:body><office:spreadsheet>']
for name, source in zip(names, sources):
    parts.append(f'<table:table table:name="{name}">')
    with open(source, encoding="utf-8", newline="") as f:
        for row in csv.reader(f):
            parts.append('<table:table-row>')
            for cell in row:
                parts.append('<table:table-cell office:value-type="string"><text:p>'
                             f'{html.escape(cell)}</text:p></table:table-cell>')
            parts.append('</table:table-row>')
    parts.append('</table:table>')
parts.append('</office:spreadsheet></office:body></office:document>\n')
open(out, "w", encoding="utf-8").write("".join(parts))
PY
for target in 'xls:MS Excel 97' 'xlsx:Calc MS Excel 2007 XML' 'ods:calc8'; do
    soffice "$profile" --headless --convert-to "$target" --outdir . "$work/多表.fods" >/dev/null
done

# Broken files: a text file named .xls, a PNG picture named .xlsx, the .xlsx cut in half, and the
# .xls renamed to .xlsx (a compound file, as password-protected workbooks are).
printf 'This is not a workbook.\n' > 错误类型.xls
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' > 错误类型.xlsx
size=$(stat -c %s 评审项目.xlsx)
head -c $((size / 2)) 评审项目.xlsx > 截断.xlsx
cp 评审项目.xls 复合文件.xlsx
ls -l
