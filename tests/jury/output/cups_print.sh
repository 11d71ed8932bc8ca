#!/usr/bin/env bash
# Prints the all-results table through a real CUPS queue: a private cupsd of its own (socket,
# spool and logs in a temporary folder) with a cups-pdf queue as the default printer, then reads
# the PDF that cups-pdf wrote. Skips (77) when CUPS or cups-pdf is missing or cupsd cannot start.
# Usage: cups_print.sh <print job program>
set -uo pipefail
job="$1"
skip() { echo "SKIP: $*"; exit 77; }

command -v cupsd >/dev/null || skip "cupsd is not installed"
command -v lpadmin >/dev/null || skip "lpadmin is not installed"
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || skip "the cups-pdf PPD is not installed"
[ "$(id -u)" -eq 0 ] || skip "cups-pdf runs only under a cupsd started as root"
command -v pdfinfo >/dev/null || skip "poppler-utils is not installed"

work="$(mktemp -d)"
chmod 755 "$work"
cupsd_pid=""
cleanup() {
    if [ -n "$cupsd_pid" ]; then kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; fi
    [ -n "${output:-}" ] && [ -z "${KEEP_CUPS_PDF:-}" ] && rm -f "$output"
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{spool,state,cache,log,tmp,etc/ppd}
chmod 1777 "$work/tmp"
socket="$work/cups.sock"
cat >"$work/etc/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
RequestRoot $work/spool
StateDir $work/state
CacheDir $work/cache
TempDir $work/tmp
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF

cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
cupsd_pid=$!
for _ in $(seq 100); do
    [ -S "$socket" ] && break
    kill -0 "$cupsd_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$socket" ]; then
    cat "$work/log/cupsd.out" "$work/log/error_log" 2>/dev/null
    cupsd_pid=""
    skip "cupsd could not be started"
fi
export CUPS_SERVER="$socket"

queue=GuihengTestPdf
lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" || skip "the cups-pdf queue could not be set up"
lpadmin -d "$queue" || skip "the queue could not be made the default"
echo "default printer: $(lpstat -d)"

# Jobs of an unknown user go to cups-pdf's folder for anonymous jobs rather than a home folder.
anon_dir=/var/spool/cups-pdf/ANONYMOUS
[ -d "$anon_dir" ] || skip "cups-pdf has no folder for anonymous jobs"
touch "$work/marker"
export CUPS_USER="guiheng-test-nobody"

reference="$work/reference.pdf"
QT_QPA_PLATFORM=offscreen "$job" "$reference" || { echo "FAIL: the print job program failed"; exit 1; }

# cups-pdf writes the file once the job has gone through the queue.
output=""
for _ in $(seq 300); do
    output="$(find "$anon_dir" -maxdepth 1 -name '*.pdf' -newer "$work/marker" | head -1)"
    if [ -n "$output" ] && ! lpstat -o "$queue" 2>/dev/null | grep -q .; then break; fi
    sleep 0.2
done
if [ -z "$output" ]; then
    echo "FAIL: no PDF came out of the queue"
    lpstat -W completed -o 2>/dev/null
    tail -20 "$work/log/error_log" 2>/dev/null
    exit 1
fi
sleep 0.5

status=0
pages="$(pdfinfo "$output" | awk '/^Pages:/ {print $2}')"
size="$(pdfinfo "$output" | awk -F': *' '/^Page size:/ {print $2}')"
echo "printed: $output, $pages pages, $size"
[ "$pages" = "2" ] || { echo "FAIL: 21 items should print on 2 pages"; status=1; }
case "$size" in
    842*x*595*|595*x*842*) ;;
    *) echo "FAIL: the pages are not A4"; status=1 ;;
esac
# cups-pdf turns the text into pictures of glyphs that text extraction cannot read (the unit
# tests read the same printout's text from Qt's own PDF), so the pages are looked at as images:
# the table lies across the paper (the queue turns landscape pages onto portrait paper) and the
# first page, with 20 rows, carries more ink than the second with one.
if command -v convert >/dev/null; then
    ink=()
    for page in 1 2; do
        pdftoppm -r 30 -gray -f "$page" -l "$page" "$output" "$work/page$page" 2>/dev/null
        image="$(ls "$work"/page$page-*.pgm | head -1)"
        read -r w h < <(convert "$image" -trim -format '%w %h' info: 2>/dev/null)
        mean="$(convert "$image" -format '%[fx:mean]' info: 2>/dev/null)"
        echo "page $page: printed area ${w}x${h}, mean brightness $mean"
        if [ "$size" = "${size#842}" ]; then long="$h"; short="$w"; else long="$w"; short="$h"; fi
        [ "${long:-0}" -gt "${short:-0}" ] || { echo "FAIL: page $page is not laid out landscape"; status=1; }
        ink+=("$mean")
    done
    python3 -c "import sys; sys.exit(0 if ${ink[0]} < ${ink[1]} else 1)" ||
        { echo "FAIL: page 1 does not carry more rows than page 2"; status=1; }
else
    echo "convert (imagemagick) is missing: the pages are not looked at"
fi
[ "$status" -eq 0 ] && echo "PASS: the table went through the CUPS queue"
exit "$status"
