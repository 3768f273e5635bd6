#!/bin/sh
# Driverless printers for the print tests, on a private spooler that
# cupsd-fixture.sh has started.
#
#   ippeve-fixture.sh start DIR   two IPP Everywhere printers and their queues
#   ippeve-fixture.sh stop DIR    end the printers and their bus
#
# Each printer is an ippeveprinter on the loopback interface only, with DNS-SD
# off, that takes nothing but PWG raster, so the spooler's own filters turn
# the page into raster at the printer's resolution. Both have A4 and Letter
# loaded, with hardware margins (millimetres: 5 left and right, 4 top, 6
# bottom). The queue "ippeve300" prints at 300 dpi, "ippeve600" at 600 dpi;
# "ippeveuneven" at 300 dpi with uneven margins (6 left, 4 top, 3 right, 12
# bottom), as some inkjets have.
#
# The printers keep every document they receive, as sent, in
# DIR/ippeve/QUEUE/ (one "N-name.pwg" file per job); their print command does
# nothing, so a job is over as soon as it has arrived. Any failure exits
# non-zero with the printers' logs.
set -eu
export LC_ALL=C
. "$(dirname "$0")/fixture-lib.sh"

START_TIMEOUT_S=20
# Margins in hundredths of a millimetre, as IPP states them: left, right,
# top, bottom.
EVEN_MARGINS="500 500 400 600"
UNEVEN_MARGINS="600 300 400 1200"
# Papers in hundredths of a millimetre: A4, Letter.
PAPERS="21000x29700 21590x27940"

die() {
    echo "ippeve-fixture: $*" >&2
    for log in "$IPPEVE"/*.log; do
        [ -f "$log" ] || continue
        echo "--- $log" >&2
        tail -n 40 "$log" >&2
    done
    [ "${ACTION:-}" = start ] && stop_all
    exit 1
}

stop_all() {
    for pidfile in "$IPPEVE"/*.pid; do
        stop_pid_file "$pidfile"
    done
}

# ippeveprinter asks D-Bus for its DNS-SD client even when DNS-SD is off: a
# bus of our own stands in for the system's.
start_bus() {
    cat >"$IPPEVE/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$IPPEVE/dbus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$IPPEVE/dbus.conf" --fork --nopidfile --print-pid \
        >"$IPPEVE/bus.pid" 2>"$IPPEVE/bus.log" || die "dbus-daemon did not start"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$IPPEVE/dbus.sock"
}

# One media-col value per paper, the margins included.
media_cols() {
    sep=
    for paper in $PAPERS; do
        printf '%s{MEMBER collection media-size {MEMBER integer x-dimension %s MEMBER integer y-dimension %s} MEMBER integer media-left-margin %s MEMBER integer media-right-margin %s MEMBER integer media-top-margin %s MEMBER integer media-bottom-margin %s}' \
            "$sep" "${paper%x*}" "${paper#*x}" $LEFT_MARGIN $RIGHT_MARGIN $TOP_MARGIN $BOTTOM_MARGIN
        sep=,
    done
}

media_sizes() {
    sep=
    for paper in $PAPERS; do
        printf '%s{MEMBER integer x-dimension %s MEMBER integer y-dimension %s}' \
            "$sep" "${paper%x*}" "${paper#*x}"
        sep=,
    done
}

# The printer's attributes: only PWG raster, one resolution, A4 and Letter,
# the margins "LEFT RIGHT TOP BOTTOM".
write_attributes() {
    dpi=$1
    file=$2
    set -- $3
    LEFT_MARGIN=$1
    RIGHT_MARGIN=$2
    TOP_MARGIN=$3
    BOTTOM_MARGIN=$4
    cat >"$file" <<EOF
ATTR mimeMediaType document-format-supported image/pwg-raster
ATTR keyword media-supported iso_a4_210x297mm,na_letter_8.5x11in
ATTR keyword media-default iso_a4_210x297mm
ATTR keyword media-ready iso_a4_210x297mm,na_letter_8.5x11in
ATTR collection media-size-supported $(media_sizes)
ATTR collection media-col-database $(media_cols)
ATTR collection media-col-ready $(media_cols)
ATTR collection media-col-default $(media_cols | sed 's/},{.*/}/')
ATTR integer media-left-margin-supported $LEFT_MARGIN
ATTR integer media-right-margin-supported $RIGHT_MARGIN
ATTR integer media-top-margin-supported $TOP_MARGIN
ATTR integer media-bottom-margin-supported $BOTTOM_MARGIN
ATTR resolution printer-resolution-supported ${dpi}dpi
ATTR resolution printer-resolution-default ${dpi}dpi
ATTR resolution pwg-raster-document-resolution-supported ${dpi}dpi
ATTR keyword pwg-raster-document-type-supported sgray_8
ATTR keyword print-color-mode-supported monochrome
ATTR keyword print-color-mode-default monochrome
EOF
}

# Whether a printer answers on the port. ipptool fails any answer that holds
# an attribute twice, which this printer's does (its own list of formats
# besides the attributes file's): only the status is looked at.
answers() {
    ipptool -t "ipp://localhost:$1/ipp/print" "$IPPEVE/probe.test" 2>/dev/null |
        grep -q 'status-code = successful-ok'
}

write_probe() {
    cat >"$IPPEVE/probe.test" <<'EOF'
{
    OPERATION Get-Printer-Attributes
    GROUP operation-attributes-tag
    ATTR charset attributes-charset utf-8
    ATTR naturalLanguage attributes-natural-language en
    ATTR uri printer-uri $uri
    STATUS successful-ok
}
EOF
}

# Starts the printer on the first free port from a base of its own and
# leaves its port in $port.
start_printer() {
    queue=$1
    dpi=$2
    spool="$IPPEVE/$queue"
    mkdir -p "$spool"
    write_attributes "$dpi" "$IPPEVE/$queue.conf" "$3"
    # Spread over 20000-29999 by process, so that parallel test runs rarely meet.
    port=$((20000 + ($$ * 7 + dpi + ${#queue} * 101) % 10000))
    tries=0
    while :; do
        [ $tries -lt 20 ] || die "no free port for $queue"
        tries=$((tries + 1))
        if answers "$port"; then
            port=$((port + 1))
            continue
        fi
        # Its own session: the test driver must not wait for it.
        setsid ippeveprinter -r off -n localhost -p "$port" -a "$IPPEVE/$queue.conf" \
            -c /bin/true -k -d "$spool" -v "Galbures $queue" \
            </dev/null >"$IPPEVE/$queue.log" 2>&1 &
        echo $! >"$IPPEVE/$queue.pid"
        waited=0
        while ! answers "$port"; do
            kill -0 "$(cat "$IPPEVE/$queue.pid")" 2>/dev/null || break
            [ $waited -lt $((START_TIMEOUT_S * 10)) ] || die "$queue did not answer on port $port"
            sleep 0.1
            waited=$((waited + 1))
        done
        answers "$port" && return 0
        grep -q '^Usage:' "$IPPEVE/$queue.log" && die "ippeveprinter refused its options"
        # Taken meanwhile by someone else: try the next one.
        rm -f "$IPPEVE/$queue.pid"
        port=$((port + 1))
    done
}

# The spooler's driverless queue on the printer; its PPD, made from what
# the printer says, must convert to PWG raster and nothing else.
add_queue() {
    queue=$1
    lpadmin -h "$sock" -p "$queue" -E -v "ipp://localhost:$port/ipp/print" -m everywhere \
        2>"$IPPEVE/$queue.lpadmin" || die "lpadmin -p $queue failed: $(cat "$IPPEVE/$queue.lpadmin")"
    ppd="$DIR/etc/ppd/$queue.ppd"
    # The spooler may write it just after lpadmin returns.
    waited=0
    until [ -f "$ppd" ]; do
        [ $waited -lt $((START_TIMEOUT_S * 10)) ] || die "no PPD made for $queue"
        sleep 0.1
        waited=$((waited + 1))
    done
    filters=$(grep '^\*cupsFilter2:' "$ppd" || true)
    [ "$filters" = '*cupsFilter2: "image/pwg-raster image/pwg-raster 100 -"' ] ||
        die "$queue does not take PWG raster only: $filters"
    cupsenable -h "$sock" "$queue" || die "cupsenable $queue failed"
    cupsaccept -h "$sock" "$queue" || die "cupsaccept $queue failed"
}

start() {
    for tool in ippeveprinter ipptool; do
        command -v $tool >/dev/null || die "$tool not found (package cups-ipp-utils)"
    done
    command -v dbus-daemon >/dev/null || die "dbus-daemon not found (package dbus-daemon)"
    need_spooler "$sock"
    stop_all
    rm -rf "$IPPEVE"
    mkdir -p "$IPPEVE"
    write_probe
    start_bus
    start_printer ippeve300 300 "$EVEN_MARGINS"
    add_queue ippeve300
    start_printer ippeve600 600 "$EVEN_MARGINS"
    add_queue ippeve600
    start_printer ippeveuneven 300 "$UNEVEN_MARGINS"
    add_queue ippeveuneven
}

[ $# -eq 2 ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
ACTION=$1
spooler_folder "$2"
sock="$DIR/cups.sock"
IPPEVE="$DIR/ippeve"

case "$ACTION" in
    start) start ;;
    stop) [ -d "$IPPEVE" ] && stop_all ;;
    *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
exit 0
