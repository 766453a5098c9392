#!/usr/bin/env bash
# Writes the seeds of the grabber fuzzers from the authored site pages of the grabber tests.
# Usage: fuzz/grabber_seeds.sh   (from anywhere; rewrites fuzz/corpus/{cover_lists,picture_pages,http_request}_fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pages=$root/tests/grabbers/pages
c=$root/fuzz/corpus
rm -rf "$c/cover_lists_fuzz" "$c/picture_pages_fuzz" "$c/http_request_fuzz"
mkdir -p "$c/cover_lists_fuzz" "$c/picture_pages_fuzz" "$c/http_request_fuzz"
# The first byte picks the parser: 0 Polish, 1 German, 2 audio, 3 metal.
seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$c/cover_lists_fuzz/$3"; }
seed 0 "$pages/okladki.example/szukaj-1.html" polish-1
seed 0 "$pages/okladki.example/szukaj-2.html" polish-2
seed 1 "$pages/cover-archiv.example/suche-abba-gold.html" german
seed 2 "$pages/caratulas-audio.example/buscar-abba-gold.html" audio
seed 3 "$pages/caratulas-metal.example/caratulas-metallica.html" metal
cp "$pages/okladki.example/cover-101.html" "$c/picture_pages_fuzz/polish-cover"
cp "$pages/caratulas-metal.example/ver-11.html" "$c/picture_pages_fuzz/metal-picture"
printf '%s' "<div class=t>Album:Kill_Em_All [1983] [Remaster]</div>" >"$c/picture_pages_fuzz/metal-album"
printf '%s' "<a href=\"javascript:muestra_imagen('http://img/f.jpg')\">" >"$c/picture_pages_fuzz/audio-line"
printf '\x00%s' "http://okladki.example/szukaj.php?szukaj=audio&l=AC/DC 100%25+" >"$c/http_request_fuzz/get"
printf '\x02%s' "cover-archiv.example:8080/coversuche.php?cate=2&q=Abba Gold" >"$c/http_request_fuzz/post"
printf '\x01' >"$c/http_request_fuzz/gzip"; printf 'gzipped page' | gzip -n >>"$c/http_request_fuzz/gzip"
