#!/usr/bin/env bash
# The Windows program under wine, printing to private CUPS spoolers: wine
# lists a spooler's queues as Windows printers (through libcups, with
# CUPS_SERVER exported) and sends PostScript, which the queue turns into
# the job's PDF, measured here.
#
# The installer is tried in a prefix of its own: installed silently, its
# program started from the Start menu and printing; with that program
# running, installed and uninstalled silently and through their pages,
# which must change nothing; installed again over itself through its pages
# once the program is closed; removed silently; an earlier install upgraded
# in place and moved by /D=.
#
#   tests/wine/run-wine-tests.sh [--installer-only] [BUILD_WINDOWS [LINUX_BUILD]]
#
# BUILD_WINDOWS (default build-windows) holds galbures.exe, the installer
# and galbures_wine_tests.exe (scripts/build-windows.sh --tests);
# LINUX_BUILD (default build) is the Linux build, where the measurer and
# the screenshot tool are built first (configured with the tests when it
# is not yet). GALBURES_EARLIER_INSTALLER, when set, names an installer of
# the earlier layout (bin\galbures.exe, share\doc\galbures\copyright) to
# upgrade from. --installer-only tries the installer alone. Each wine call
# has a timeout; everything started here is stopped on the way out. When a
# step fails, the logs of the run and a screenshot of its display are kept
# in BUILD_WINDOWS/wine-failures/<n>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
installer_only=0
if [ "${1:-}" = --installer-only ]; then
    installer_only=1
    shift
fi
win=$(cd "${1:-$root/build-windows}" && pwd)
linux=${2:-$root/build}
fixture=$root/tests/spooler/cupsd-fixture.sh
tests_exe=$win/galbures_wine_tests.exe
wine_timeout=${GALBURES_WINE_TIMEOUT:-180}
# How long a job may take from wine to the queue's PDF.
job_timeout=60
# How long a window may take to show.
window_timeout=60

# The Linux tools of the run, from the Linux build.
if [ ! -f "$linux/CMakeCache.txt" ]; then
    "$root/scripts/install-deps.sh"
    cmake --preset default -S "$root" -B "$linux" -DGALBURES_BUILD_TESTS=ON
fi
linux=$(cd "$linux" && pwd)
cmake --build "$linux" --target galbures_wine_measure galbures_wine_screenshot
measure=$linux/tests/wine/galbures_wine_measure
screenshot=$linux/tests/wine/galbures_wine_screenshot

for tool in wine wineboot wineserver Xvfb xdotool lpstat cmake file "$measure" "$screenshot" "$tests_exe" "$win/galbures.exe"; do
    command -v "$tool" >/dev/null || { echo "wine tests: $tool is missing" >&2; exit 1; }
done
kept=$win/wine-failures
rm -rf "$kept"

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
# No Mono or Gecko installers popping up in a fresh prefix, and no menu
# entries or icons for the Start menu's shortcuts in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset LPDEST PRINTER

passes=0
failures=0
pass() { echo "PASS: $*"; passes=$((passes + 1)); }
# A failed step keeps what shows why: the run's logs, the test program's
# last output and the display as it is.
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    local into=$kept/$failures
    mkdir -p "$into"
    echo "$*" >"$into/step"
    find "$work" -maxdepth 1 -type f \( -name '*.log' -o -name out \) -exec cp {} "$into/" \;
    [ -z "${DISPLAY:-}" ] || timeout 30 "$screenshot" "$into/screen.png" 2>>"$into/screenshot.log" || true
    echo "      kept in $into"
}

# The first visible window named NAME (a regular expression) once it shows;
# status 1 when none did in time. Each try is a search of its own: one
# search gives up altogether when a window it looks at goes away.
wait_for_window() {
    local name=$1 deadline=$((SECONDS + window_timeout)) found
    while [ $SECONDS -lt $deadline ]; do
        found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1) || true
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.5
    done
    return 1
}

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
if [ $installer_only -eq 0 ]; then
    make_prefix "$work/prefix" "$queue_spooler"
    make_prefix "$work/prefix-empty" "$empty_spooler"
fi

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

# The same, leaving the prefix's other programs (a Galbures it runs) alone.
beside() {
    local prefix=$1 spooler=$2
    shift 2
    WINEPREFIX=$prefix CUPS_SERVER=$spooler/cups.sock timeout -k 10 "$wine_timeout" wine "$@"
}

# The Windows test program's tests matching FILTER; output in $work/out.
# RUN (in_wine or beside) runs it.
tests_run_by() {
    local run=$1 prefix=$2 spooler=$3 filter=$4
    "$run" "$prefix" "$spooler" "$tests_exe" --gtest_filter="$filter" >"$work/out" 2>&1 || {
        cat "$work/out"
        return 1
    }
    # A filter that matches nothing would pass silently.
    grep -q '^\[  PASSED  \] [1-9]' "$work/out" || { cat "$work/out"; return 1; }
}
run_tests() { tests_run_by in_wine "$@"; }
run_tests_beside() { tests_run_by beside "$@"; }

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

# One job since the count was taken, whose arcs the measurer finds where the
# GALBURES_SHEET line FACTS says.
measure_job() {
    local what=$1 facts=$2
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
}

# The test matching FILTER prints a sheet: one job, measured.
print_and_measure() {
    local what=$1 filter=$2
    rm -f "$printed"
    if run_tests "$work/prefix" "$queue_spooler" "$filter"; then
        measure_job "$what" "$(grep '^GALBURES_SHEET ' "$work/out" | head -1)"
    else
        fail "$what"
    fi
    queue_jobs=$(jobs_on "$queue_spooler")
}

# The installer, as a Windows user meets it, in a fresh prefix of its own.
# What it should lay down comes from the build: its install rules and
# CPack's settings.
installer_tests() {
    local prefix=$work/prefix-install
    local installer
    installer=$(find "$win" -maxdepth 1 -name 'galbures-*-win64.exe')
    if [ ! -f "$installer" ]; then
        fail "the installer: not one galbures-*-win64.exe in $win"
        return
    fi
    cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$win/CPackConfig.cmake" | sed 's/\\\\/\\/g'; }
    local name version vendor folder program uninstaller
    name=$(cpack_value CPACK_NSIS_DISPLAY_NAME)
    version=$(cpack_value CPACK_PACKAGE_VERSION)
    vendor=$(cpack_value CPACK_PACKAGE_VENDOR)
    folder=$(cpack_value CPACK_PACKAGE_INSTALL_DIRECTORY)
    program=$(cpack_value CPACK_NSIS_INSTALLED_ICON_NAME)
    uninstaller=$(cpack_value CPACK_NSIS_UNINSTALL_NAME).exe
    local location="C:\\Program Files\\$folder"
    local installed="$prefix/drive_c/Program Files/$folder"
    local shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$name.lnk"
    local key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(cpack_value CPACK_PACKAGE_INSTALL_REGISTRY_KEY)"
    local key32="HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(cpack_value CPACK_PACKAGE_INSTALL_REGISTRY_KEY)"
    local settings="HKCU\\Software\\$vendor"

    # The files the install rules lay down.
    local staged=$work/staged
    cmake --install "$win" --prefix "$staged" >"$work/staged.log" 2>&1 ||
        { cat "$work/staged.log"; fail "the installer: the install rules"; return; }
    # wine's reg, with no other process of the prefix to end.
    reg() { WINEPREFIX=$prefix timeout -k 10 60 wine reg "$@" 2>/dev/null | tr -d '\r'; }
    entry_value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" "$work/entry"; }
    # Every program of the prefix ended, waiting for those still at work.
    settle() { WINEPREFIX=$prefix timeout -k 10 "$wine_timeout" wineserver -w || WINEPREFIX=$prefix wineserver -k; }
    now() { date +%s.%N; }
    seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
    # The files of the install rules in FOLDER (default: Program Files'), and nothing else.
    files_match() {
        local at=${1:-$installed}
        diff -r -x "$uninstaller" "$staged" "$at" && [ -f "$at/$uninstaller" ]
    }
    entries() { reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | grep -c "^    DisplayName    REG_SZ    $name\$"; }

    make_prefix "$prefix" "$queue_spooler"
    local format
    format=$(file -b "$installer")
    echo "installer: $(stat -c %s "$installer") bytes, ${format%%,*}"
    case $format in
        "PE32+ executable (GUI) x86-64"*) pass "the installer is a 64-bit Windows program" ;;
        *) fail "the installer is not a 64-bit Windows program: $format" ;;
    esac

    # 1. Installed silently.
    local started
    started=$(now)
    if in_wine "$prefix" "$queue_spooler" "$installer" /S; then
        echo "installer: silent install in $(seconds "$started" "$(now)") s"
    else
        fail "the silent install did not succeed"
    fi
    if files_match; then
        pass "silent install: the program's files in Program Files"
    else
        fail "silent install: the files in Program Files are not the install rules'"
    fi
    reg query "$key" >"$work/entry" || true
    echo "installer: the uninstall entry:"
    sed -n 's/^    /    /p' "$work/entry"
    local size
    size=$(find "$installed" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
    if [ "$(entry_value DisplayName)" = "$name" ] && [ "$(entry_value DisplayVersion)" = "$version" ] &&
        [ "$(entry_value Publisher)" = "$vendor" ] && [ "$(entry_value InstallLocation)" = "$location" ] &&
        [ "$(entry_value DisplayIcon)" = "$location\\$program,0" ] &&
        [ "$(entry_value UninstallString)" = "\"$location\\$uninstaller\"" ] &&
        [ "$(entry_value QuietUninstallString)" = "\"$location\\$uninstaller\" /S" ] &&
        [ $(($(entry_value EstimatedSize))) -eq "$size" ] &&
        ! grep -q DisplayName <<<"$(reg query "$key32")"; then
        pass "silent install: the uninstall entry, in the 64-bit registry ($size KiB)"
    else
        fail "silent install: the uninstall entry (installed files: $size KiB)"
    fi
    if [ -f "$shortcut" ] && run_tests "$prefix" "$queue_spooler" 'InstalledProgram.StartMenuEntryStartsItWithItsIcon'; then
        pass "silent install: the Start-menu entry \"$name\", starting the program, with its icon"
    else
        fail "silent install: the Start-menu entry"
    fi

    # 2. Started from the Start menu, it prints a sheet with the calibration
    # stored in its settings: the page stretched by it. It is left running.
    local facts=""
    run_tests "$prefix" "$queue_spooler" 'InstalledProgramsSettings.HoldACalibrationForTheDefaultPrinter' &&
        facts=$(grep '^GALBURES_SHEET ' "$work/out" | head -1)
    rm -f "$printed"
    queue_jobs=$(jobs_on "$queue_spooler")
    beside "$prefix" "$queue_spooler" \
        start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$name.lnk" >"$work/program.log" 2>&1
    local window
    window=$(wait_for_window "^$name\$") || true
    if [ -z "$facts" ]; then
        fail "the installed program: no calibration stored in its settings"
    elif [ -z "$window" ]; then
        fail "the installed program, started from the Start menu, did not show its window"
    else
        type_sheet "$window"
        measure_job "the installed program, started from the Start menu, prints its calibrated sheet at true size" "$facts"
    fi
    queue_jobs=$(jobs_on "$queue_spooler")

    # 3. With that program running, neither the installer nor the
    # uninstaller changes anything: silent, they end with error level 2;
    # through their pages, they ask for it to be closed and end with error
    # level 1 when the user cancels. A value only the entry holds shows
    # that the entry stays, and goes with the earlier install in 4.
    reg add "$key" /v EarlierInstallOnly /t REG_SZ /d yes /f >/dev/null || true
    install_state() {
        (cd "$prefix/drive_c" && find "Program Files" ProgramData/Microsoft/Windows/Start\ Menu -type f \
            -exec md5sum {} + | sort -k2)
        reg query "$key" /s
    }
    install_state >"$work/state-running"
    running_step() {
        local what=$1 expected=$2 status=$3
        if [ "$status" -eq "$expected" ] && wait_for_window "^$name\$" >/dev/null &&
            install_state | cmp -s - "$work/state-running"; then
            pass "$what: error level $status, nothing changed"
        else
            install_state | diff "$work/state-running" - || true
            fail "$what: error level $status (not $expected), or something changed"
        fi
    }
    local status=0
    beside "$prefix" "$queue_spooler" "$installer" /S >"$work/running-install.log" 2>&1 || status=$?
    running_step "installing silently while Galbures runs" 2 $status
    # The uninstaller's error level, as a copy of it run in place tells it:
    # run as it is, it hands over to a copy of itself and ends at once. Its
    # "_?=" must come unquoted, spaces and all: cmd runs the line as written.
    cp "$installed/$uninstaller" "$work/uninstaller-copy.exe"
    printf '@"%%~dp0uninstaller-copy.exe" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$location" \
        >"$work/uninstall-in-place.bat"
    status=0
    beside "$prefix" "$queue_spooler" cmd /c "$(WINEPREFIX=$prefix winepath -w "$work/uninstall-in-place.bat")" \
        >"$work/running-uninstall.log" 2>&1 || status=$?
    running_step "uninstalling silently while Galbures runs" 2 $status
    beside "$prefix" "$queue_spooler" "$installer" >"$work/running-wizard.log" 2>&1 &
    local wizard=$!
    status=0
    if run_tests_beside "$prefix" "$queue_spooler" 'Questions/ProgramRunning.IsAskedToBeClosed/InstallerCancelled'; then
        wait "$wizard" || status=$?
        running_step "installing through the pages while Galbures runs: asked to close it, cancelled" 1 $status
    else
        fail "installing through the pages while Galbures runs: no question to close it"
        wait "$wizard" || true
    fi
    beside "$prefix" "$queue_spooler" "$installed/$uninstaller" >"$work/running-unwizard.log" 2>&1 || true
    if run_tests_beside "$prefix" "$queue_spooler" 'Questions/ProgramRunning.IsAskedToBeClosed/UninstallerCancelled'; then
        # Its copy, which asked, ends on the answer.
        sleep 2
        running_step "uninstalling through the pages while Galbures runs: asked to close it, cancelled" 0 0
    else
        fail "uninstalling through the pages while Galbures runs: no question to close it"
    fi

    # 4. Installed again over the first, through its French pages, whose
    # last starts the program: asked first to close the running program,
    # closed as its user would, and told to try again. The earlier install
    # is removed first: the value only its entry holds must be gone with it.
    beside "$prefix" "$queue_spooler" "$installer" >"$work/upgrade.log" 2>&1 &
    wizard=$!
    if run_tests_beside "$prefix" "$queue_spooler" 'Questions/ProgramRunning.IsAskedToBeClosed/InstallerRetried' &&
        run_tests_beside "$prefix" "$queue_spooler" 'Wizards/InstallerWindow.ShowsItsPagesInFrench/Install' &&
        wait_for_window "^$name\$" >/dev/null; then
        pass "installing over it: asked to close the program, then the French pages, and the program started from the last"
    else
        fail "installing over it through its pages"
    fi
    WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
    wait "$wizard" || true
    if [ "$(entries)" -eq 1 ] && files_match && [ -f "$shortcut" ] &&
        ! grep -q EarlierInstallOnly <<<"$(reg query "$key")"; then
        pass "installing over it: the earlier install removed, one uninstall entry, the same files and shortcut"
    else
        fail "installing over it: $(entries) uninstall entries, or other files"
    fi

    # 5. The uninstaller's page in French; left there, it removes nothing.
    WINEPREFIX=$prefix timeout -k 10 "$wine_timeout" wine "$installed/$uninstaller" >"$work/uninstaller.log" 2>&1 &
    wizard=$!
    if run_tests "$prefix" "$queue_spooler" 'Wizards/InstallerWindow.ShowsItsPagesInFrench/Uninstall' &&
        files_match; then
        pass "the uninstaller's page in French"
    else
        fail "the uninstaller's page"
    fi
    wait "$wizard" || true

    # 6. Removed silently, as the entry says: the files, the shortcut and
    # the entry go, the user's settings stay.
    reg query "$settings" /s >"$work/settings-before" || true
    echo "installer: the user's settings before the uninstall:"
    cat "$work/settings-before"
    local quiet
    quiet=$(entry_value QuietUninstallString)
    started=$(now)
    WINEPREFIX=$prefix timeout -k 10 "$wine_timeout" wine "$(sed 's/^"\([^"]*\)".*/\1/' <<<"$quiet")" \
        ${quiet##*\" } >"$work/uninstall.log" 2>&1 || fail "the silent uninstall did not succeed"
    # The uninstaller goes on from a copy of itself.
    settle
    echo "installer: silent uninstall in $(seconds "$started" "$(now)") s"
    reg query "$settings" /s >"$work/settings-after" || true
    if [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && ! grep -q DisplayName <<<"$(reg query "$key")"; then
        pass "silent uninstall: the files, the shortcut and the uninstall entry are gone"
    else
        find "$installed" "$shortcut" 2>/dev/null || true
        reg query "$key" || true
        fail "silent uninstall: something was left"
    fi
    # The calibration stored above, as values under the settings' key.
    if grep -q '    REG_' "$work/settings-before" && cmp -s "$work/settings-before" "$work/settings-after"; then
        pass "silent uninstall: the user's settings (the calibration) are kept"
    else
        diff "$work/settings-before" "$work/settings-after" || true
        fail "silent uninstall: the user's settings"
    fi
    WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true

    # 7. Over an install of the earlier layout, silently: the new layout
    # alone remains, in the same folder, with one entry.
    local earlier=${GALBURES_EARLIER_INSTALLER:-}
    if [ -z "$earlier" ]; then
        echo "installer: no upgrade from the earlier layout tried (GALBURES_EARLIER_INSTALLER unset)"
        in_wine "$prefix" "$queue_spooler" "$installer" /S || fail "the silent install did not succeed"
    elif in_wine "$prefix" "$queue_spooler" "$earlier" /S && [ -f "$installed/bin/galbures.exe" ] &&
        in_wine "$prefix" "$queue_spooler" "$installer" /S; then
        if files_match && [ "$(entries)" -eq 1 ] && [ -f "$shortcut" ]; then
            pass "upgrading the earlier layout: the program at the folder's top, nothing of bin\\ or share\\ left, one entry"
        else
            fail "upgrading the earlier layout: other files, or $(entries) entries"
        fi
    else
        fail "upgrading the earlier layout: an install did not succeed"
    fi

    # 8. Over that install, to a folder /D= names: the program goes there,
    # the earlier install is gone from its own folder, one entry names the
    # new one, the shortcut starts the program there.
    local elsewhere='C:\Atelier\Galbures'
    local moved=$prefix/drive_c/Atelier/Galbures
    if in_wine "$prefix" "$queue_spooler" "$installer" /S "/D=$elsewhere" &&
        files_match "$moved" && [ ! -e "$installed" ] && [ "$(entries)" -eq 1 ] &&
        [ "$(reg query "$key" /v InstallLocation | sed -n 's/^    InstallLocation    REG_SZ    //p')" = "$elsewhere" ] &&
        run_tests "$prefix" "$queue_spooler" 'InstalledProgram.StartMenuEntryStartsItWithItsIcon'; then
        pass "installing over it with /D=$elsewhere: the program there, the earlier folder gone, one entry"
    else
        (cd "$prefix/drive_c" && find "Program Files/$folder" Atelier 2>/dev/null) || true
        fail "installing over it with /D=$elsewhere"
    fi
    beside "$prefix" "$queue_spooler" "$moved/$uninstaller" /S >>"$work/uninstall.log" 2>&1 || true
    settle
    if [ ! -e "$moved" ] && [ "$(entries)" -eq 0 ]; then
        pass "uninstalling it from /D's folder: nothing left"
    else
        fail "uninstalling it from /D's folder: something was left"
    fi
    WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
}

# Types the sheet 15 to 90 mm by 20 mm into the main window WINDOW and
# presses "Imprimer", clicking each control in the middle of its place in
# the window's layout (X windows of wine's have no frame here).
type_sheet() {
    local window=$1
    centre() {
        grep -A1 "name=\"$1\"" "$root/resources/Unit1.ui" |
            sed -n 's/.*<x>\([0-9]*\)<\/x><y>\([0-9]*\)<\/y><width>\([0-9]*\)<\/width><height>\([0-9]*\)<.*/\1 \2 \3 \4/p' |
            awk '{ print $1 + int($3 / 2), $2 + int($4 / 2) }'
    }
    click() { xdotool mousemove --window "$window" $(centre "$1") click 1; sleep 0.3; }
    local field text
    for field in SpinEdit1:15 SpinEdit2:90 SpinEdit3:20; do
        click "${field%%:*}"
        xdotool key --clearmodifiers ctrl+a
        xdotool type --delay 30 "${field#*:}"
    done
    click RadioButton2
    click Button1
}

summary() {
    echo "wine: $passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}

if [ $installer_only -eq 1 ]; then
    installer_tests
    summary
    exit
fi

if run_tests "$work/prefix" "$queue_spooler" 'PrinterOnWindows.*'; then
    pass "the printer's failures and the spooler's queue as Windows sees it"
else
    fail "the printer's failures and the spooler's queue as Windows sees it"
fi
[ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ] || fail "the printer's tests sent a job"
queue_jobs=$(jobs_on "$queue_spooler")

# A paused or offline printer: refused with a stopped queue's text, and no job.
rm -f "$printed"
if run_tests "$work/prefix" "$queue_spooler" 'Printers/HeldPrinter.*' &&
    [ "$(jobs_on "$queue_spooler")" -eq "$queue_jobs" ] && [ ! -e "$printed" ]; then
    pass "a paused or offline printer: refused with a stopped queue's text, and no job"
else
    fail "a paused or offline printer"
fi
queue_jobs=$(jobs_on "$queue_spooler")

# A sheet typed into the main window and printed: its arcs at true size.
print_and_measure "printing a sheet: every arc at true size" \
    'MainWindow.TypedSheetIsPrintedOnTheDefaultPrinter'
# With a calibration stored for the printer: the page stretched by it,
# for each pair of factors.
for factors in Wider Taller WiderShorter; do
    print_and_measure "a calibrated printer ($factors): the page stretched about its centre" \
        "Calibrations/CalibratedPrinter.PrintsThePageStretched/$factors"
done

# Qt's own buttons, French from the catalogue the program carries.
if run_tests "$work/prefix" "$queue_spooler" 'QtTexts.EveryStandardButtonIsFrench'; then
    sed -n 's/^GALBURES_BUTTON /    /p' "$work/out"
    pass "every standard button in French"
else
    fail "every standard button in French"
fi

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
if wait_for_window '^Galbures$' >/dev/null; then
    pass "galbures.exe starts and shows its window"
else
    fail "galbures.exe did not show its window"
fi
WINEPREFIX=$work/prefix timeout 30 wineserver -k 2>/dev/null || true
wait "$program" 2>/dev/null || true

installer_tests
summary
