#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; installs only what is
# missing, so it is quick and harmless to run again. Groups: build (always), intro, capture, test,
# windows, web.
#   tools/install_deps.sh build intro        the intro on a desktop
#   tools/install_deps.sh build capture      duskwind-capture as well (optional: built when found)
#   tools/install_deps.sh build test windows every test stage
#   tools/install_deps.sh build web          the web page (tools/run_web.sh); its tests add capture
set -euo pipefail

declare -A group
group[build]="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libsndfile1-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libxmp-dev libopenmpt-dev"
group[intro]="libsdl2-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri"
group[capture]="libosmesa6-dev libglu1-mesa-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
group[test]="libsdl2-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri libosmesa6-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils sox xfonts-base python3 groff-base"
# npm comes with some builds of nodejs (and conflicts with Debian's npm package there); it is
# asked for only when there is no npm command.
group[web]="emscripten chromium nodejs python3"
command -v npm >/dev/null 2>&1 || group[web]+=" npm"
group[windows]="g++-mingw-w64-i686 wine wine32:i386 wine64 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 python3 bc"

wanted=()
for g in "${@:-build}"; do
  [ -n "${group[$g]+x}" ] || { echo "install_deps: unknown group '$g'" >&2; exit 2; }
  wanted+=(${group[$g]})
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
echo "install_deps: installing ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
