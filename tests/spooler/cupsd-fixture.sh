#!/bin/sh
# A private CUPS spooler for the print tests, never the system's.
#
#   cupsd-fixture.sh start DIR [--empty] [--resolution DPI] [--quiet]
#                                          fresh DIR, cupsd on DIR/cups.sock
#   cupsd-fixture.sh stop DIR              kill that cupsd, remove DIR
#   cupsd-fixture.sh resume DIR            start DIR's cupsd again, on the
#                                          same socket with the same queues,
#                                          after a test has ended it
#
# DIR/galbures-a4.ppd is cups-filters' generic PDF printer with A4 as
# default paper, and DPI as default resolution (300, 600 or 1200; its own is
# 600), for the queues that tests and other fixtures add. Unless --empty,
# the spooler gets one default queue, "galbures", whose device is the file
# DIR/printed.pdf and whose PPD is that one. Clients reach it with
# CUPS_SERVER=DIR/cups.sock. Any failure exits non-zero with cupsd's log,
# so that the tests that need it fail instead of being skipped. The logs in
# DIR/log record every request and each queue added or deleted, for the
# tests' reports; --quiet logs as CUPS does by default, for the benchmarks.
#
# DIR itself is a symbolic link to the spooler's real folder, made under the
# system's temporary directory with mode 755: when run as root, cupsd runs
# its filters as lp, which must reach the queue's files even when the build
# folder lies under a folder only its owner can enter (a home of mode 700).
#
# The spooler belongs to the process that started this script (the test
# driver). Another test run in the same build tree waits for it to finish
# instead of taking its spooler away; a spooler whose run has died is
# stopped.
set -eu
export LC_ALL=C
. "$(dirname "$0")/fixture-lib.sh"

QUEUE=galbures
PPD_SOURCE=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
START_TIMEOUT_S=20
# How long a second test run waits for the first one's spooler.
BUSY_TIMEOUT_S=900
MARKER=.galbures-spooler

die() {
    echo "cupsd-fixture: $*" >&2
    if [ -n "${DIR:-}" ] && [ -f "$DIR/log/error_log" ]; then
        echo "--- $DIR/log/error_log" >&2
        cat "$DIR/log/error_log" >&2
    fi
    # A half-made spooler is not left running; its folder stays for a look.
    [ "${ACTION:-}" = start ] && [ -n "${DIR:-}" ] && stop_daemon
    exit 1
}

# Only a folder this script made, or an empty one, is ever removed; so is
# the link to it.
remove_dir() {
    if [ -e "$DIR" ]; then
        if ! rmdir "$DIR" 2>/dev/null; then
            [ -f "$DIR/$MARKER" ] || die "$DIR exists and was not made by this script; not removing it"
            rm -rf "$DIR"
        fi
    fi
    if [ -L "$LINK" ]; then
        rm -f "$LINK"
    elif [ "$LINK" != "$DIR" ] && [ -e "$LINK" ]; then
        die "$LINK exists and is not this script's link; not removing it"
    fi
    DIR=$LINK
}

# The real folder, reachable by the user the filters run as, and DIR's link to it.
make_dir() {
    mkdir -p "$(dirname "$LINK")"
    DIR=$(mktemp -d "${GALBURES_SPOOLER_TMP:-/tmp}/galbures-cupsd.XXXXXX") ||
        die "cannot make a spooler folder under ${GALBURES_SPOOLER_TMP:-/tmp}"
    chmod 0755 "$DIR"
    ln -s "$DIR" "$LINK" || die "cannot link $LINK to $DIR"
}

# Fails at once, naming the folder, when the filters' user cannot read it.
check_reachable() {
    [ "$(id -u)" -eq 0 ] || return 0
    command -v runuser >/dev/null || return 0
    runuser -u lp -- test -r "$DIR/$MARKER" ||
        die "user lp cannot read $DIR: the spooler's filters could not reach the queue's files"
}

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# Whether the spooler in DIR is running for another live test run.
busy_elsewhere() {
    [ -f "$DIR/cupsd.pid" ] && [ -f "$DIR/owner" ] || return 1
    owner=$(cat "$DIR/owner")
    [ "$owner" != "$PPID" ] && alive "$owner" && alive "$(cat "$DIR/cupsd.pid")"
}

stop_daemon() {
    stop_pid_file "$DIR/cupsd.pid"
}

write_config() {
    if [ "$(id -u)" -eq 0 ]; then
        # cupsd refuses to run its filters as root.
        run_user=lp
        run_group=lp
        system_group="SystemGroup root"
    else
        run_user=$(id -un)
        run_group=$(id -gn)
        # SystemGroup must differ from Group; without one, no user is an
        # administrator, which the permissive policy below does not need.
        system_group=""
    fi

    log_level=info
    access_log_level=all
    if [ "$QUIET" -eq 1 ]; then
        log_level=warn
        access_log_level=actions
    fi

    cat >"$DIR/etc/cupsd.conf" <<EOF
LogLevel $log_level
AccessLogLevel $access_log_level
MaxLogSize 0
Listen $DIR/cups.sock
Browsing Off
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
DefaultEncryption Never
ErrorPolicy abort-job
# Queues and jobs are on disk at once, so a spooler that is killed and
# resumed still has them.
DirtyCleanInterval 0
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
DefaultPolicy default
EOF

    cat >"$DIR/etc/cups-files.conf" <<EOF
ServerRoot $DIR/etc
RequestRoot $DIR/spool
CacheDir $DIR/cache
StateDir $DIR/run
TempDir $DIR/tmp
ServerKeychain $DIR/etc/ssl
Printcap $DIR/etc/printcap
ErrorLog $DIR/log/error_log
AccessLog $DIR/log/access_log
PageLog $DIR/log/page_log
DataDir /usr/share/cups
ServerBin /usr/lib/cups
FileDevice Yes
User $run_user
Group $run_group
$system_group
EOF
}

# A copy of the generic PDF printer whose default paper is A4, at
# RESOLUTION dpi when one is given.
write_ppd() {
    [ -r "$PPD_SOURCE" ] || die "missing $PPD_SOURCE (package cups-filters)"
    set -- -e 's/^\*DefaultPageSize: .*/*DefaultPageSize: A4/' \
        -e 's/^\*DefaultPageRegion: .*/*DefaultPageRegion: A4/' \
        -e 's/^\*DefaultImageableArea: .*/*DefaultImageableArea: A4/' \
        -e 's/^\*DefaultPaperDimension: .*/*DefaultPaperDimension: A4/'
    if [ -n "$RESOLUTION" ]; then
        grep -q "^\*Resolution ${RESOLUTION}dpi/" "$PPD_SOURCE" ||
            die "$PPD_SOURCE offers no $RESOLUTION dpi resolution"
        set -- "$@" -e "s/^\*DefaultResolution: .*/*DefaultResolution: ${RESOLUTION}dpi/"
    fi
    sed "$@" "$PPD_SOURCE" >"$DIR/galbures-a4.ppd"
    [ "$(grep -c '^\*Default\(PageSize\|PageRegion\|ImageableArea\|PaperDimension\): A4$' \
        "$DIR/galbures-a4.ppd")" -eq 4 ] || die "could not make the A4 PPD"
    [ -z "$RESOLUTION" ] ||
        grep -q "^\*DefaultResolution: ${RESOLUTION}dpi$" "$DIR/galbures-a4.ppd" ||
        die "could not set the PPD's resolution to $RESOLUTION dpi"
}

# Starts cupsd on DIR's configuration and waits until it answers.
launch_daemon() {
    # Its own session and no inherited descriptors: the test driver that runs
    # this script must not wait for, or signal, the daemon.
    detach=
    command -v setsid >/dev/null && detach=setsid
    $detach cupsd -f -c "$DIR/etc/cupsd.conf" -s "$DIR/etc/cups-files.conf" \
        </dev/null >"$DIR/log/cupsd.out" 2>&1 &
    echo $! >"$DIR/cupsd.pid"

    waited=0
    until [ -S "$sock" ] && spooler_answers "$sock"; do
        kill -0 "$(cat "$DIR/cupsd.pid")" 2>/dev/null ||
            die "cupsd exited: $(cat "$DIR/log/cupsd.out")"
        [ $waited -lt $((START_TIMEOUT_S * 10)) ] || die "cupsd did not answer on $sock"
        sleep 0.1
        waited=$((waited + 1))
    done
}

# The spooler of a running fixture, stopped by a test, comes back as it was.
resume() {
    sock="$DIR/cups.sock"
    [ -f "$DIR/$MARKER" ] && [ -f "$DIR/etc/cupsd.conf" ] ||
        die "$DIR is not a spooler made by this script"
    spooler_answers "$sock" && die "the spooler in $DIR is still running"
    launch_daemon
}

start() {
    command -v cupsd >/dev/null || die "cupsd not found (package cups-daemon)"
    command -v lpadmin >/dev/null || die "lpadmin not found (package cups-client)"

    # Clients reach the socket through the link; sun_path holds 108 bytes.
    sock="$LINK/cups.sock"
    [ ${#sock} -lt 100 ] || die "socket path too long for a unix socket: $sock"

    waited=0
    while busy_elsewhere; do
        [ $waited -lt $BUSY_TIMEOUT_S ] ||
            die "$DIR is still in use by the test run of process $(cat "$DIR/owner")"
        sleep 1
        waited=$((waited + 1))
    done
    stop_daemon
    remove_dir
    make_dir
    sock="$DIR/cups.sock"
    mkdir -p "$DIR/etc" "$DIR/etc/ppd" "$DIR/etc/ssl" "$DIR/spool" "$DIR/cache" \
        "$DIR/run" "$DIR/tmp" "$DIR/log"
    touch "$DIR/$MARKER"
    echo "$PPID" >"$DIR/owner"
    check_reachable
    # The queue's device file is opened by cupsd; the filters run as the
    # configured user and only need to reach the spool and temporary folders.
    if [ "$(id -u)" -eq 0 ]; then
        chown lp:lp "$DIR/tmp" "$DIR/cache" "$DIR/spool"
    fi
    write_config

    launch_daemon

    write_ppd
    if [ "$EMPTY" -eq 0 ]; then
        lpadmin -h "$sock" -p "$QUEUE" -E -v "file://$DIR/printed.pdf" \
            -P "$DIR/galbures-a4.ppd" 2>"$DIR/log/lpadmin.err" ||
            die "lpadmin -p failed: $(cat "$DIR/log/lpadmin.err")"
        lpadmin -h "$sock" -d "$QUEUE" || die "lpadmin -d failed"
        cupsenable -h "$sock" "$QUEUE" || die "cupsenable failed"
        cupsaccept -h "$sock" "$QUEUE" || die "cupsaccept failed"
        [ "$(lpstat -h "$sock" -d)" = "system default destination: $QUEUE" ] ||
            die "queue $QUEUE is not the default: $(lpstat -h "$sock" -d)"
    fi
}

usage() {
    echo "usage: $0 start|stop|resume DIR [--empty] [--resolution DPI] [--quiet]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
ACTION=$1
DIR=$2
shift 2
EMPTY=0
QUIET=0
RESOLUTION=
while [ $# -gt 0 ]; do
    case "$1" in
        --empty) EMPTY=1 ;;
        --quiet) QUIET=1 ;;
        --resolution)
            [ $# -ge 2 ] || usage
            case "$2" in ''|*[!0-9]*) usage ;; esac
            RESOLUTION=$2
            shift
            ;;
        *) usage ;;
    esac
    shift
done
# Clients go through the link.
spooler_folder "$DIR"

case "$ACTION" in
    start) start ;;
    stop)
        # Another run's spooler is not ours to stop.
        busy_elsewhere && exit 0
        stop_daemon
        remove_dir
        ;;
    resume) resume ;;
    *) usage ;;
esac
