#!/usr/bin/env bash
# Builds everything and measures one phone operation (IWlanTx::StopTx) against a raw round trip
# through the station stand-in, in one Wine process.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}
mkdir -p "$build"
echo "Building (log: $build/build.log) ..."
if ! "$here/scripts/build.sh" >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  exit 1
fi
. "$here/scripts/wine-env.sh" "$build"
trap vx_wine_stop EXIT
vx_wine_start
cd "$build/bin"
/usr/lib/wine/wine ./vx_bench.exe "$@"
