#!/bin/sh
# Queues made from the PPDs of real printer drivers, on a private spooler
# that cupsd-fixture.sh has started.
#
#   drivers-fixture.sh start DIR   add the queues below to DIR's spooler
#
# Each queue's PPD is the one the driver makes for its model, as the spooler
# installs it, except for its last filter, the one that would turn the page
# into the printer's language: a filter of our own keeps what it receives
# instead. The spooler's own filters still lay the page out, scale it or
# not, and turn it into CUPS raster at the resolution the PPD's choices
# give, exactly as for the real printer.
#
#   hpcups      HP LaserJet P2015dn (hpcups): its resolution comes from
#               OutputMode, it has no Resolution option
#   brlaser     Brother HL-L2300D (brlaser), 1-bit raster
#   gutenprint  Epson Stylus C88 (Gutenprint): the whole sheet declared
#               printable, pages shrunk to the real printable area unless
#               the job asks otherwise
#   postscript  Kyocera FS-4000DN (OpenPrinting PostScript PPD, in French): the
#               printer's language is PostScript itself
#
# The keeping filter writes DIR/drivers/QUEUE-JOB.ras (CUPS raster) or
# QUEUE-JOB.ps (PostScript), and QUEUE-JOB.options, the options the driver
# would have been given, one line; the device prints nothing. Any failure
# exits non-zero.
set -eu
export LC_ALL=C
. "$(dirname "$0")/fixture-lib.sh"

die() {
    echo "drivers-fixture: $*" >&2
    exit 1
}

# queue, the spooler's name for the driver's PPD, and the filter replaced
# ("-" for a PostScript PPD, whose last step is the PostScript itself).
QUEUES="
hpcups drv:///hpcups.drv/hp-laserjet_p2015dn_series.ppd hpcups
brlaser drv:///brlaser.drv/brl2300d.ppd rastertobrlaser
gutenprint gutenprint.5.3://escp2-c88/expert rastertogutenprint.5.3
postscript openprinting-ppds:0/ppd/openprinting/Kyocera/fr/Kyocera_FS-4000DN_fr.ppd -
"

# The filter that stands in for the driver: the spooler gives it the job's
# number, user, title, copies and options, and the file (or the standard
# input).
write_keeper() {
    cat >"$keeper" <<KEEPER
#!/bin/sh
out="$KEPT/\$PRINTER-\$1"
printf '%s\n' "\$5" >"\$out.options"
cat "\${6:--}" >"\$out.kept"
case "\$(head -c 4 "\$out.kept")" in
    RaS[23]|[23]SaR) mv "\$out.kept" "\$out.ras" ;;
    *) mv "\$out.kept" "\$out.ps" ;;
esac
KEEPER
    chmod 0755 "$keeper"
}

# The driver's PPD as the spooler installs it for a queue, in $1.
driver_ppd() {
    made="galbures-making-$queue"
    lpadmin -h "$sock" -p "$made" -v file:///dev/null -m "$model" 2>"$DIR/log/$queue.lpadmin" ||
        die "lpadmin -m $model failed: $(cat "$DIR/log/$queue.lpadmin")"
    waited=0
    until [ -s "$DIR/etc/ppd/$made.ppd" ]; do
        [ $waited -lt 200 ] || die "no PPD made for $model"
        sleep 0.1
        waited=$((waited + 1))
    done
    cp "$DIR/etc/ppd/$made.ppd" "$1"
    lpadmin -h "$sock" -x "$made" || die "lpadmin -x $made failed"
}

add_queue() {
    ppd="$DIR/$queue.ppd"
    driver_ppd "$ppd.driver"
    if [ "$filter" = - ]; then
        grep -q '^\*cupsFilter' "$ppd.driver" && die "$model is not a PostScript PPD"
        sed -e "/^\*PCFileName:/a\\
*cupsFilter2: \"application/vnd.cups-postscript application/vnd.cups-postscript 0 $keeper\"" \
            "$ppd.driver" >"$ppd"
    else
        sed -e "s|^\(\*cupsFilter:[[:space:]]*\"application/vnd.cups-raster [0-9]*\) $filter\"|\1 $keeper\"|" \
            "$ppd.driver" >"$ppd"
    fi
    rm -f "$ppd.driver"
    grep -q "$keeper\"\$" "$ppd" || die "could not replace the last filter of $queue's PPD"
    lpadmin -h "$sock" -p "$queue" -E -v file:///dev/null -P "$ppd" \
        2>"$DIR/log/$queue.lpadmin" || die "lpadmin -p $queue failed: $(cat "$DIR/log/$queue.lpadmin")"
    cupsenable -h "$sock" "$queue" || die "cupsenable $queue failed"
    cupsaccept -h "$sock" "$queue" || die "cupsaccept $queue failed"
}

[ $# -eq 2 ] && [ "$1" = start ] || { echo "usage: $0 start DIR" >&2; exit 2; }
spooler_folder "$2"
sock="$DIR/cups.sock"
KEPT="$DIR/drivers"
keeper="$DIR/keep-driver-input"

need_spooler "$sock"
mkdir -p "$KEPT"
# The filters run as lp when the spooler runs as root.
[ "$(id -u)" -ne 0 ] || chown lp:lp "$KEPT"
write_keeper
echo "$QUEUES" | while read -r queue model filter; do
    [ -n "$queue" ] || continue
    add_queue
done
