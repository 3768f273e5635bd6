#!/usr/bin/env bash
# Installs what building, running and testing Galbures needs on Debian or
# Ubuntu, or only the packages named:
#
#   scripts/install-deps.sh [PACKAGE...]
#
# Installs only what is missing; uses sudo when not run as root.
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
    libgl-dev libcups2-dev
    fonts-liberation
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # the private print spooler of the tests, and what measures its output
    cups cups-client cups-filters poppler-utils
    # driverless printers (ippeveprinter, ipptool) on a bus of their own, and
    # the filter of the queue that prints like a distorting printer
    cups-ipp-utils dbus-daemon ghostscript
    qpdf libqpdf-dev
    # real printer drivers, whose filter chains the tests print through
    printer-driver-hpcups printer-driver-brlaser printer-driver-gutenprint openprinting-ppds
    # the headers the tests check the program's libgutenprint calls against
    libgutenprint-dev
    xvfb xauth xdotool libx11-dev dpkg-dev desktop-file-utils appstream
    # the accessibility bus (bus launcher, registry) and the client library
    # the screen reader tests read the program through
    at-spi2-core libatspi2.0-dev
    # the system's French texts of its errors, and the tests under a French locale
    locales libc-l10n
    # the sources' layout, in the one version CI checks it with
    clang-format-14
    # a parallel load, to run the suite on a busy machine
    stress-ng
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The French locale, which the system's error texts in French come from
# whatever the user's own locale. Only with the full list of packages.
if [ $# -eq 0 ] && ! locale -a 2>/dev/null | grep -qix 'fr_FR.utf-\?8'; then
    $sudo sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -qx 'fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
fi
