#!/usr/bin/env bash
# The web stage: builds the page (tools/run_web.sh --no-serve) and the native programs the tests
# compare with (the desktop's frames, xmrender, the soak's comparison) in the host build, puts
# puppeteer-core from tests/web/package-lock.json into build/web-test-node (no browser is
# downloaded: the installed chromium is used), and runs web_test.mjs in headless chromium.
#   tests/web/run_web_tests.sh [web_test.mjs options, e.g. --only NAME --audio-seconds S]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# The desktop frames are drawn through the capture tool's offscreen GL (OSMesa, FFmpeg).
bash tools/install_deps.sh build capture web
bash tools/run_web.sh --no-serve
host=${DUSKWIND_HOST_BUILD:-$root/build/ci}
if [ ! -f "$host/CMakeCache.txt" ]; then
  cmake --preset ci >/dev/null
  host=$root/build/ci
fi
cmake --build "$host" --target web_desktop_frames xmrender duskwind_soak_compare
node=$root/build/web-test-node
mkdir -p "$node"
if ! cmp -s tests/web/package-lock.json "$node/package-lock.json" || [ ! -d "$node/node_modules/puppeteer-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$node/"
  (cd "$node" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
cp tests/web/web_test.mjs "$node/"
work=$(mktemp -d "$root/build/web-test-XXXXXX")
echo "web tests: pictures and recordings in $work"
exec node "$node/web_test.mjs" --page "$root/build/web" --server "$root/tools/web/serve_isolated.py" \
  --desktop-frames "$host/tests/web/web_desktop_frames" --xmrender "$host/tools/xmrender" \
  --soak-compare "$host/tools/soak/duskwind_soak_compare" --song "$root/resources/song_3073.xm" --work "$work" "$@"
