#!/usr/bin/env bash
# Installs what is missing, builds the program alone and starts it. Its
# build folder is ./build-run (or $GALBURES_RUN_BUILD_DIR), apart from the
# tests' ./build, so that running and testing in turn rebuild nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GALBURES_RUN_BUILD_DIR:-$root/build-run}"
"$root/scripts/install-deps.sh"
GALBURES_BUILD_DIR="$build" "$root/scripts/build.sh" -DGALBURES_BUILD_TESTS=OFF -DGALBURES_BUILD_BENCHMARKS=OFF
exec "$build/app/galbures" "$@"
