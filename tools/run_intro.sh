#!/usr/bin/env bash
# Installs what the intro needs, builds it and starts it: fullscreen at 640x480 (F12 switches to a
# window and back, F1 toggles the scene's details, Escape quits).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh build intro
cmake -S . -B build/intro -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUSKWIND_TESTS=OFF -DDUSKWIND_BENCH=OFF >/dev/null
ninja -C build/intro duskwind
exec build/intro/shell/duskwind
