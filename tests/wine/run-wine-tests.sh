#!/usr/bin/env bash
# The Windows program under wine, printing to private CUPS spoolers: wine
# lists a spooler's queues as Windows printers (through libcups, with
# CUPS_SERVER exported) and sends PostScript, which the queue turns into
# the job's PDF, measured here.
#
#   tests/wine/run-wine-tests.sh [BUILD_WINDOWS [LINUX_BUILD]]
#
# BUILD_WINDOWS (default build-windows) holds galbures.exe and
# galbures_wine_tests.exe (scripts/build-windows.sh --tests); LINUX_BUILD
# (default build) holds tests/wine/galbures_wine_measure. Each wine call
# has a timeout; everything started here is stopped on the way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "${1:-$root/build-windows}" && pwd)
linux=$(cd "${2:-$root/build}" && pwd)
fixture=$root/tests/spooler/cupsd-fixture.sh
measure=$linux/tests/wine/galbures_wine_measure
tests_exe=$win/galbures_wine_tests.exe
wine_timeout=${GALBURES_WINE_TIMEOUT:-180}
# How long a job may take from wine to the queue's PDF.
job_timeout=60

for tool in wine wineboot wineserver Xvfb xdotool lpstat "$measure" "$tests_exe" "$win/galbures.exe"; do
    command -v "$tool" >/dev/null || { echo "wine tests: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/galbures-wine.XXXXXX")
queue_spooler=$work/spooler
empty_spooler=$work/spooler-empty
xvfb_pid=

cleanup() {
    local prefix
    for prefix in "$work"/prefix*; do
        [ -d "$prefix" ] && WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    sh "$fixture" stop "$queue_spooler" >/dev/null 2>&1 || true
    sh "$fixture" stop "$empty_spooler" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers popping up in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset LPDEST PRINTER

passes=0
failures=0
pass() { echo "PASS: $*"; passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display of our own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "wine tests: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

sh "$fixture" start "$queue_spooler"
sh "$fixture" start "$empty_spooler" --empty

# Faces that fall back to an outline font of fonts-urw-base35 crash wine's
# PostScript driver: the Windows faces become Liberation's. After a crash,
# wine's debugger would hang the process instead of ending it.
cat >"$work/settings.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"MS Sans Serif"="Liberation Sans"
"Microsoft Sans Serif"="Liberation Sans"
"MS Shell Dlg"="Liberation Sans"
"MS Shell Dlg 2"="Liberation Sans"
"Tahoma"="Liberation Sans"
"Segoe UI"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="false"
"Auto"="1"
EOF

# A fresh prefix seeing one spooler's queues: "prefix" the queue, "prefix-empty" none.
make_prefix() {
    local prefix=$1 spooler=$2
    WINEPREFIX=$prefix CUPS_SERVER=$spooler/cups.sock timeout -k 10 300 wineboot -i >"$prefix.log" 2>&1
    WINEPREFIX=$prefix CUPS_SERVER=$spooler/cups.sock timeout -k 10 60 wine regedit /S "$work/settings.reg"
    WINEPREFIX=$prefix timeout -k 10 60 wineserver -w
}
make_prefix "$work/prefix" "$queue_spooler"
make_prefix "$work/prefix-empty" "$empty_spooler"

# Runs a wine program in a prefix, with a timeout; a process left hung can
# make later jobs of the prefix vanish, so the prefix's processes end with it.
in_wine() {
    local prefix=$1 spooler=$2
    shift 2
    local status=0
    WINEPREFIX=$prefix CUPS_SERVER=$spooler/cups.sock timeout -k 10 "$wine_timeout" wine "$@" || status=$?
    WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
    return $status
}

# The Windows test program's tests matching FILTER; output in $work/out.
run_tests() {
    local prefix=$1 spooler=$2 filter=$3
    in_wine "$prefix" "$spooler" "$tests_exe" --gtest_filter="$filter" >"$work/out" 2>&1 || {
        cat "$work/out"
        return 1
    }
    # A filter that matches nothing would pass silently.
    grep -q '^\[  PASSED  \] [1-9]' "$work/out" || { cat "$work/out"; return 1; }
}

jobs_on() { CUPS_SERVER=$1/cups.sock lpstat -W all -o | wc -l; }

# Waits until the spooler has no job left to do.
wait_for_jobs() {
    local spooler=$1
    for _ in $(seq $((job_timeout * 4))); do
        [ -z "$(CUPS_SERVER=$spooler/cups.sock lpstat -W not-completed -o)" ] && return 0
        sleep 0.25
    done
    return 1
}

printed=$queue_spooler/printed.pdf
queue_jobs=$(jobs_on "$queue_spooler")
empty_jobs=$(jobs_on "$empty_spooler")

if run_tests "$work/prefix" "$queue_spooler" 'PrinterOnWindows.*'; then
    pass "the printer's failures and the spooler's queue as Windows sees it"
else
    fail "the printer's failures and the spooler's queue as Windows sees it"
fi
[ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ] || fail "the printer's tests sent a job"
queue_jobs=$(jobs_on "$queue_spooler")

# The test matching FILTER prints a sheet: one job, whose arcs the measurer
# finds where the test's GALBURES_SHEET line says.
print_and_measure() {
    local what=$1 filter=$2
    rm -f "$printed"
    if run_tests "$work/prefix" "$queue_spooler" "$filter"; then
        facts=$(grep '^GALBURES_SHEET ' "$work/out" | head -1)
        value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$facts"; }
        local calibrated=()
        if [ -n "$(value calibration)" ]; then
            calibrated=("$(value page_height)" "$(value calibration | cut -d, -f1)"
                        "$(value calibration | cut -d, -f2)")
        fi
        if [ "$(jobs_on "$queue_spooler")" -ne $((queue_jobs + 1)) ]; then
            fail "$what: not one job on the queue"
        elif ! wait_for_jobs "$queue_spooler" || [ ! -s "$printed" ]; then
            fail "$what: the job did not reach the queue's file"
        elif "$measure" "$printed" "$(value dpi)" "$(value half_height)" "$(value page_width)" \
            "$(value left_mm)" "$(value top_mm)" "$(value bottom_mm)" "$(value radii_mm)" \
            "${calibrated[@]}"; then
            pass "$what"
        else
            fail "$what: arcs off their places"
        fi
    else
        fail "$what"
    fi
    queue_jobs=$(jobs_on "$queue_spooler")
}

# A sheet typed into the main window and printed: its arcs at true size.
print_and_measure "printing a sheet: every arc at true size" \
    'MainWindow.TypedSheetIsPrintedOnTheDefaultPrinter'
# With a calibration stored for the printer: the page stretched by it.
print_and_measure "a calibrated printer: the page stretched about its centre" \
    'MainWindow.CalibratedPrinterPrintsThePageStretched'

# A failure in the middle of the drawing: no job at all, not even a blank page.
rm -f "$printed"
if run_tests "$work/prefix" "$queue_spooler" 'MainWindow.FailureWhileDrawingIsReportedAndSendsNothing'; then
    sleep 3
    if [ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ] && [ ! -e "$printed" ]; then
        pass "a failure while drawing: reported, and no job"
    else
        fail "a failure while drawing: a job reached the spooler"
    fi
else
    fail "a failure while drawing"
fi
queue_jobs=$(jobs_on "$queue_spooler")

# Landscape chosen in the set-up dialog: the page turned, and one job.
rm -f "$printed"
if run_tests "$work/prefix" "$queue_spooler" 'MainWindow.LandscapeChosenInTheSetUpDialogIsPrinted' &&
    [ "$(jobs_on "$queue_spooler")" -eq $((queue_jobs + 1)) ] &&
    wait_for_jobs "$queue_spooler" && [ -s "$printed" ]; then
    pass "landscape chosen in the set-up dialog: the page turned, and one job printed"
else
    fail "landscape chosen in the set-up dialog"
fi
queue_jobs=$(jobs_on "$queue_spooler")

if run_tests "$work/prefix" "$queue_spooler" 'MainWindow.PreviewOpensWithThePrintersPage' &&
    [ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ]; then
    pass "the preview opens with the printer's page, and prints nothing"
else
    fail "the preview"
fi

if run_tests "$work/prefix-empty" "$empty_spooler" 'MainWindow.WithNoPrinterPrintingSaysSoAndStartsNoJob' &&
    [ "$(jobs_on "$empty_spooler")" -eq "$empty_jobs" ] &&
    [ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ]; then
    pass "no printer: \"Erreur ! Aucune imprimante par défaut sélectionnée\", and no job"
else
    fail "no printer"
fi

# The program itself starts and shows its main window.
WINEPREFIX=$work/prefix CUPS_SERVER=$queue_spooler/cups.sock \
    timeout -k 10 "$wine_timeout" wine "$win/galbures.exe" >"$work/program.log" 2>&1 &
program=$!
if timeout 60 xdotool search --sync --onlyvisible --name '^Galbures$' >/dev/null; then
    pass "galbures.exe starts and shows its window"
else
    fail "galbures.exe did not show its window"
fi
WINEPREFIX=$work/prefix timeout 30 wineserver -k 2>/dev/null || true
wait "$program" 2>/dev/null || true

echo "wine: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
