#!/usr/bin/env bash
# Installs what the web build needs, builds the intro's web page into build/web/ (index.html,
# duskwind.js, duskwind.wasm, duskwind.worker.js, duskwind_worklet.js) and serves it on
# 127.0.0.1 with the cross-origin isolation headers, printing the address to open.
#   tools/run_web.sh [--no-serve] [--port N]
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --no-serve) serve=0 ;;
    --port) port=$2; shift ;;
    *) echo "usage: tools/run_web.sh [--no-serve] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
bash tools/install_deps.sh build web
export NODE_PATH=/usr/share/nodejs
cmake --preset web -DDUSKWIND_WEB_PAGE_DIR="$PWD/build/web" >/dev/null
cmake --build --preset web
if [ "$serve" -eq 1 ]; then
  echo "run_web: serving build/web; open the address below in a browser (Ctrl-C stops)"
  exec python3 tools/web/serve_isolated.py build/web "$port"
fi
