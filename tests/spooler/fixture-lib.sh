# Sourced by the spooler fixtures.

# Ends the process named in pid file $1 (five seconds' grace, then SIGKILL)
# and removes the file; nothing to do when there is no such file.
stop_pid_file() {
    [ -f "$1" ] || return 0
    pid=$(cat "$1")
    if kill "$pid" 2>/dev/null; then
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$1"
}

# The spooler folder $1, made absolute, in LINK, and in DIR the folder
# itself: LINK may be cupsd-fixture.sh's link to the spooler's real folder,
# which the filters' user can reach, and every path below is the real one.
spooler_folder() {
    case "$1" in
        /*) LINK=$1 ;;
        *) LINK="$(pwd)/$1" ;;
    esac
    DIR=$LINK
    if [ -L "$LINK" ]; then
        DIR=$(readlink "$LINK")
    fi
}

# Whether a spooler answers on the socket $1. lpstat -r exits 0 either way;
# only its text tells.
spooler_answers() {
    [ "$(lpstat -h "$1" -r 2>/dev/null)" = "scheduler is running" ]
}

# Fails, through the fixture's own die, unless a spooler answers on the
# socket $1.
need_spooler() {
    spooler_answers "$1" || die "no spooler answers on $1 (start it with cupsd-fixture.sh)"
}
