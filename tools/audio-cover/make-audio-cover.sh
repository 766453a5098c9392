#!/usr/bin/env bash
# Usage: make-audio-cover.sh OUT.jpg
# Draws the plug-in's default picture, shown while a track has no cover: a record on a dark
# blue sleeve with an amber label. Flat colours, so that tests can find it on a screenshot.
set -euo pipefail
out=$1
mkdir -p "$(dirname "$out")"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
grooves=()
for r in 112 104 96 88 80 72 64 56; do
  grooves+=(-draw "circle 150,150 150,$((150 - r))")
done
tmp="$out.tmp.jpg"
"$convert" -size 300x300 xc:'#20304A' \
  -fill '#101010' -stroke none -draw 'circle 150,150 150,30' \
  -fill none -stroke '#2C2C2C' -strokewidth 2 "${grooves[@]}" \
  -fill '#E8A020' -stroke none -draw 'circle 150,150 150,110' \
  -fill '#20304A' -draw 'circle 150,150 150,146' \
  -strip -quality 92 -sampling-factor 1x1 "$tmp"
mv "$tmp" "$out"
