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
