#!/usr/bin/env bash
# Installs what is missing, builds, and starts Galbures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
GALBURES_BUILD_DIR="${GALBURES_BUILD_DIR:-$root/build}" "$root/scripts/build.sh" -DGALBURES_BUILD_TESTS=OFF -DGALBURES_BUILD_BENCHMARKS=OFF
exec "${GALBURES_BUILD_DIR:-$root/build}/app/galbures" "$@"
