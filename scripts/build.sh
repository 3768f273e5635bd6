#!/usr/bin/env bash
# Configures with the default preset (CMakePresets.json), or the one
# $GALBURES_PRESET names, and builds into ./build (or $GALBURES_BUILD_DIR);
# further arguments go to the configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${GALBURES_BUILD_DIR:-$root/build}")"
cd "$root"
cmake --preset "${GALBURES_PRESET:-default}" -B "$build" "$@"
cmake --build "$build" -j "$(nproc)"
