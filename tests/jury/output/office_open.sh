#!/usr/bin/env bash
# Opens the exported workbook and document in LibreOffice (headless, with a profile of its own in
# a temporary folder) and has it print them to PDF: a file it cannot read, or one it would have to
# repair, gives no PDF. Skips (77) when LibreOffice is not installed.
# Usage: office_open.sh <export program>
set -uo pipefail
exporter="$1"
office="$(command -v soffice || command -v libreoffice || true)"
[ -n "$office" ] || { echo "SKIP: LibreOffice is not installed"; exit 77; }
command -v pdftotext >/dev/null || { echo "SKIP: poppler-utils is not installed"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/pdf" "$work/home"
"$exporter" "$work/docs" || { echo "FAIL: the documents were not written"; exit 1; }

HOME="$work/home" timeout 180 "$office" --headless --norestore \
    "-env:UserInstallation=file://$work/profile" \
    --convert-to pdf --outdir "$work/pdf" "$work/docs/results.xlsx" "$work/docs/result.docx" \
    >"$work/office.log" 2>&1
status=0
text_of() {
    pdftotext -layout "$1" - | python3 -c 'import sys,unicodedata; print(unicodedata.normalize("NFKC", sys.stdin.read()))'
}
for name in results result; do
    [ -s "$work/pdf/$name.pdf" ] || { echo "FAIL: LibreOffice made nothing of $name"; cat "$work/office.log"; status=1; }
done
[ "$status" -eq 0 ] || exit 1
sheet="$(text_of "$work/pdf/results.pdf")"
doc="$(text_of "$work/pdf/result.pdf")"
for want in "【歌手大赛】评审结果" "序号" "项目名称" "最终分" "春天的故事" "茉莉花" "84.6" "88.25"; do
    grep -qF -- "$want" <<<"$sheet" || { echo "FAIL: the workbook does not show $want"; status=1; }
done
for want in "【歌手大赛】评审结果" "去掉一个最高分" "本项目最终得分" "春天的故事" "李四" "84.6"; do
    grep -qF -- "$want" <<<"$doc" || { echo "FAIL: the document does not show $want"; status=1; }
done
[ "$status" -eq 0 ] && echo "PASS: LibreOffice opened both files"
exit "$status"
