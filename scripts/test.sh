#!/usr/bin/env bash
# Installs what is missing, builds everything into ./build (or
# $GALBURES_BUILD_DIR, with the preset $GALBURES_PRESET names, else the
# default one) and runs every test. The tests start their own
# private print spooler; nothing touches the system's printers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GALBURES_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
GALBURES_BUILD_DIR="$build" "$root/scripts/build.sh" -DGALBURES_BUILD_TESTS=ON -DGALBURES_BUILD_BENCHMARKS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
