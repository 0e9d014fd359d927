#!/usr/bin/env bash
# Builds everything and runs all test suites under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}
"$here/scripts/build.sh"
. "$here/scripts/wine-env.sh" "$build"
trap vx_wine_stop EXIT
vx_wine_start
cd "$build"
ctest --output-on-failure -j"${VX_JOBS:-$(nproc)}" "$@"
