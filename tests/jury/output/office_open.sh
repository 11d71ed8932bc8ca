#!/usr/bin/env bash
# Opens the exported workbook and document in LibreOffice (headless, with a profile of its own in
# a temporary folder) and has it print them to PDF: a file it cannot read, or one it would have to
# repair, gives no PDF. Each file is converted in a call of its own, so a missing Calc or Writer
# is named as such instead of failing both.
# Usage: office_open.sh <export program>
set -uo pipefail
exporter="$1"
office="$(command -v soffice || command -v libreoffice || true)"
if [ -z "$office" ]; then
    echo "FAIL: LibreOffice is not installed (packages libreoffice-calc-nogui and" \
        "libreoffice-writer-nogui; ./test.sh installs them)"
    exit 1
fi
command -v pdftotext >/dev/null || { echo "FAIL: pdftotext is not installed (poppler-utils)"; exit 1; }
program_dir="$(dirname "$(readlink -f "$office")")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/pdf" "$work/home"
"$exporter" "$work/docs" || { echo "FAIL: the documents were not written"; exit 1; }

status=0
# convert <file> <component name> <component library> <package>
convert() {
    local file="$1" component="$2" library="$3" package="$4" name
    name="$(basename "${file%.*}")"
    if ! compgen -G "$program_dir/$library" >/dev/null; then
        echo "FAIL: LibreOffice $component is not installed ($program_dir/$library missing;" \
            "package $package), so $(basename "$file") cannot be opened"
        status=1
        return
    fi
    HOME="$work/home" timeout 300 "$office" --headless --norestore \
        "-env:UserInstallation=file://$work/profile" \
        --convert-to pdf --outdir "$work/pdf" "$file" >"$work/$name.log" 2>&1
    local code=$?
    if [ ! -s "$work/pdf/$name.pdf" ]; then
        echo "FAIL: LibreOffice $component made nothing of $(basename "$file") (exit status $code" \
            "$([ "$code" -eq 124 ] && echo ": no result within 300 s"))"
        cat "$work/$name.log"
        status=1
    fi
}
convert "$work/docs/results.xlsx" Calc 'libsclo.so' libreoffice-calc-nogui
convert "$work/docs/result.docx" Writer 'libswlo.so' libreoffice-writer-nogui
[ "$status" -eq 0 ] || exit 1

text_of() {
    pdftotext -layout "$1" - | python3 -c 'import sys,unicodedata; print(unicodedata.normalize("NFKC", sys.stdin.read()))'
}
sheet="$(text_of "$work/pdf/results.pdf")"
doc="$(text_of "$work/pdf/result.pdf")"
for want in "【歌手大赛】评审结果" "序号" "项目名称" "最终分" "春天的故事" "茉莉花" "84.6" "88.25"; do
    grep -qF -- "$want" <<<"$sheet" || { echo "FAIL: the workbook does not show $want"; status=1; }
done
for want in "【歌手大赛】评审结果" "去掉一个最高分" "本项目最终得分" "春天的故事" "李四" "84.6"; do
    grep -qF -- "$want" <<<"$doc" || { echo "FAIL: the document does not show $want"; status=1; }
done
[ "$status" -eq 0 ] && echo "PASS: LibreOffice Calc and Writer opened both files"
exit "$status"
