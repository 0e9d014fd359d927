# Sourced by the build scripts: a private 32-bit Wine prefix under the build folder.
# Usage: . scripts/wine-env.sh BUILD_DIR
vx_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="$vx_build_dir/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Gecko/Mono installers, and no debugger: a crash must end the program with a failure code.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

vx_wine_start() {
  # A persistent server first, then the prefix's services: started here with no output anywhere,
  # because they keep inherited pipes open and would hold ctest or a pipe reader forever.
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
  if [ -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine wineboot </dev/null >/dev/null 2>&1 || true
  else
    /usr/lib/wine/wine wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
}

vx_wine_stop() {
  /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
}
