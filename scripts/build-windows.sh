#!/usr/bin/env bash
# Cross-builds the Windows program on Debian: build-windows/galbures.exe and
# its installer, build-windows/galbures-<version>-win64.exe.
#
# Qt for Windows is built once from Debian's own qt6-base source (static,
# Widgets and PrintSupport) and kept in a cache folder that later runs reuse:
#   GALBURES_QT_WINDOWS_CACHE   the cache folder
#                               (default ~/.cache/galbures/qt-windows)
#   GALBURES_JOBS               parallel build jobs (default: every core)
#
#   scripts/build-windows.sh            Qt if missing, the program, the installer
#   scripts/build-windows.sh --qt-only  Qt if missing, nothing else
#   scripts/build-windows.sh --tests    also the Windows test programs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${GALBURES_QT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/galbures/qt-windows}
jobs=${GALBURES_JOBS:-$(nproc)}
build="$root/build-windows"
qt_only=0
with_tests=OFF
for arg in "$@"; do
    case $arg in
        --qt-only) qt_only=1 ;;
        --tests) with_tests=ON ;;
        *) echo "usage: $0 [--qt-only] [--tests]" >&2; exit 2 ;;
    esac
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The cross-compilers, Qt's French catalogue the program carries, and the
# installer's maker; wine (and file, which tells the installer's kind) for the tests.
install_missing() {
    local packages=(
        cmake ninja-build dpkg-dev xz-utils
        qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
        mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        nsis googletest
    )
    [ "$with_tests" = OFF ] || packages+=(wine wine64 file)
    "$root/scripts/install-deps.sh" "${packages[@]}"
}

# What decides the build: a change here builds a new Qt beside the old one.
qt_configure=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    # No OpenGL at all: the feature and the input both.
    -DFEATURE_opengl=OFF -DINPUT_opengl=no
    # Without Direct2D the DirectWrite font engine is left out and
    # PrintSupport does not link.
    -DFEATURE_direct2d=ON
    # Debian's source drops wintab.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)

qt_key() {
    { echo "$qt_version"; printf '%s\n' "${qt_configure[@]}"; cat "$root/cmake/mingw-w64-x86_64.cmake"; } \
        | sha256sum | cut -c1-12
}

# Debian's qt6-base source of the installed host version, fetched through a
# deb-src entry that exists only for the call.
fetch_qt_source() {
    local into=$1
    local list=/etc/apt/sources.list.d/galbures-qt-source.sources
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    $sudo tee "$list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local only_it=(-o "Dir::Etc::sourcelist=$list" -o "Dir::Etc::sourceparts=-" -o "APT::Get::List-Cleanup=0")
    local status=0
    {
        $sudo apt-get update -qq "${only_it[@]}" &&
        (cd "$into" && apt-get source -qq "${only_it[@]}" "qt6-base=$qt_version")
    } || status=$?
    $sudo rm -f "$list"
    return $status
}

build_qt() {
    local prefix=$1 work=$2
    rm -rf "$work"
    mkdir -p "$work/source"
    fetch_qt_source "$work/source"
    local src
    src=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
    # The toolchain is copied beside Qt, whose own toolchain file refers to it
    # by path: the cache outlives the clone that made it.
    cp "$root/cmake/mingw-w64-x86_64.cmake" "$prefix.toolchain.cmake"
    cmake -S "$src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix.toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        "${qt_configure[@]}"
    cmake --build "$work/build" --parallel "$jobs"
    cmake --install "$work/build"
    rm -rf "$work"
}

# Qt for Windows from the cache, built there first if missing. A lock keeps
# two runs on one machine from building the same Qt at once.
qt_for_windows() {
    mkdir -p "$cache"
    local key prefix
    key=$(qt_key)
    prefix="$cache/qt-$key"
    exec 9>"$cache/.lock"
    flock 9
    if [ ! -f "$prefix/.complete" ]; then
        echo "Building Qt $qt_version for Windows into $prefix" >&2
        local started=$SECONDS
        rm -rf "$prefix"
        build_qt "$prefix" "$cache/work-$key"
        touch "$prefix/.complete"
        echo "Qt for Windows built in $((SECONDS - started)) s" >&2
    fi
    flock -u 9
    QT_WINDOWS="$prefix"
}

install_missing
# The target Qt must be the host Qt's version: the host's moc, rcc and uic
# build it and the program.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_for_windows
[ $qt_only -eq 1 ] && exit 0

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DGALBURES_BUILD_TESTS=OFF -DGALBURES_BUILD_BENCHMARKS=OFF \
    -DGALBURES_BUILD_WINE_TESTS=$with_tests
cmake --build "$build" --parallel "$jobs"
(cd "$build" && cpack -G NSIS)
ls -l "$build/galbures.exe" "$build"/galbures-*-win64.exe
