#!/usr/bin/env bash
# Fetches the XM songs of Debian's game packages into a cache outside the repository, for
# peer_bench and the other developers' comparisons on real modules; they are never committed.
#   bench/fetch_modules.sh [FOLDER]
# FOLDER defaults to ${XDG_CACHE_HOME:-$HOME/.cache}/duskwind/modules. Each song is stored as
# PACKAGE_NAME.xm (rafkill-data_song5.xm), so that same-named songs of two packages (menu.xm,
# intro.xm) stay apart. The packages are fetched with `apt-get download` (no install, no root
# needed when the package lists are current) into a temporary folder and unpacked with dpkg-deb;
# only the .xm files are kept. Files of the folder that this script did not write are left alone.
#
# The packages: every Debian game package (bookworm) whose files include .xm songs, found with
# `apt-file search -x '\.xm$'`; left out are the three hits that are not songs of a game (a
# library's documentation example, a compiler's test sound, a language's example program).
set -euo pipefail

packages=(
  ballz-data bomberclone-data ceferino-data criticalmass-data dodgindiamond2 fb-music-high
  flobopuyo gemdropx heroes-sound-tracks njam-data pekka-kana-2-data rafkill-data ri-li-data
  solarwolf vodovod vor
)

folder=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/duskwind/modules}
if [[ $# -gt 1 || ${1:-} == -* ]]; then
  echo "usage: bench/fetch_modules.sh [FOLDER]" >&2
  exit 2
fi
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's download user must be able to write where the packages land.
chmod 755 "$work"

cd "$work"
if ! apt-get download -q "${packages[@]}" >download.log 2>&1; then
  echo "fetch_modules: apt-get download failed (are the package lists current? apt-get update):" >&2
  cat download.log >&2
  exit 1
fi

count=0
for deb in ./*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  mkdir -p "unpacked/$package"
  dpkg-deb -x "$deb" "unpacked/$package"
  while IFS= read -r -d '' song; do
    name=$(basename "$song")
    # Written beside its final name and moved there, so an interrupted run leaves no half file.
    cp "$song" "$folder/.${package}_${name}.part"
    mv "$folder/.${package}_${name}.part" "$folder/${package}_${name}"
    count=$((count + 1))
  done < <(find "unpacked/$package" -type f -iname '*.xm' -print0)
done
echo "fetch_modules: $count songs from ${#packages[@]} packages in $folder"
