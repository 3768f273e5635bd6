#!/bin/sh
# A queue that prints like a printer whose paper comes out 1 % narrow and
# 0.5 % long, on a private spooler that cupsd-fixture.sh has started.
#
#   distorted-fixture.sh start DIR   add the queue "deformante" to DIR's spooler
#
# The queue is the fixture's A4 printer (DIR/galbures-a4.ppd) whose last
# filter scales every page by 0.99 across and 1.005 along, about the
# paper's lower-left corner as a printer's paper feed would, with
# Ghostscript; its device writes the result to DIR/deformante.pdf, the
# "paper" the tests measure. Any failure exits non-zero.
set -eu
export LC_ALL=C
. "$(dirname "$0")/fixture-lib.sh"

QUEUE=deformante
SCALE_ACROSS=0.99
SCALE_ALONG=1.005

die() {
    echo "distorted-fixture: $*" >&2
    exit 1
}

[ $# -eq 2 ] && [ "$1" = start ] || { echo "usage: $0 start DIR" >&2; exit 2; }
spooler_folder "$2"
sock="$DIR/cups.sock"
source_ppd="$DIR/galbures-a4.ppd"

command -v gs >/dev/null || die "gs not found (package ghostscript)"
need_spooler "$sock"
[ -r "$source_ppd" ] || die "missing $source_ppd (start the spooler with cupsd-fixture.sh)"

# A CUPS filter: job, user, title, copies, options and the file (or the
# standard input), the PDF it prints on the standard output.
filter="$DIR/$QUEUE-filter"
cat >"$filter" <<FILTER
#!/bin/sh
exec gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=- \\
    -c "<</BeginPage {pop $SCALE_ACROSS $SCALE_ALONG scale}>> setpagedevice" -f "\${6:--}"
FILTER
chmod 0755 "$filter"

ppd="$DIR/$QUEUE.ppd"
sed -e "s|^\*cupsFilter: .*|*cupsFilter: \"application/vnd.cups-pdf 0 $filter\"|" \
    "$source_ppd" >"$ppd"
grep -q "^\*cupsFilter: \"application/vnd.cups-pdf 0 $filter\"$" "$ppd" ||
    die "could not make the queue's PPD"

lpadmin -h "$sock" -p "$QUEUE" -E -v "file://$DIR/$QUEUE.pdf" -P "$ppd" \
    2>"$DIR/log/$QUEUE.lpadmin" || die "lpadmin failed: $(cat "$DIR/log/$QUEUE.lpadmin")"
cupsenable -h "$sock" "$QUEUE" || die "cupsenable failed"
cupsaccept -h "$sock" "$QUEUE" || die "cupsaccept failed"
