#!/usr/bin/env bash
# Usage: grabbers_wine.sh WINE_RUN PROGRAM PAGES_DIR
# Starts the fixture server on 127.0.0.1 (with TLS tunnels and a test authority of its own), runs
# PROGRAM PORT CA_PEM under Wine in a prefix of its own (the program sets that prefix's proxy and
# trusts the authority there) and stops the server.
set -uo pipefail
wine_run=$1 prog=$2 pages=$3
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$prog")" && pwd)/wineprefix-grabbers}
fifo=$(mktemp -u); mkfifo "$fifo"
out=$(mktemp)
tls=$(mktemp -d)
python3 "$here/../grabbers/fixture_server.py" --pages "$pages" --tls "$tls" <"$fifo" >"$out" &
server=$!
exec 7>"$fifo"   # the server stops when this closes
cleanup() { exec 7>&-; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$fifo" "$out" "$tls"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
port=$(awk '/^PORT/ {print $2}' "$out")
[ -n "$port" ] || { echo "the fixture server did not start"; exit 1; }
bash "$wine_run" "$prog" "$port" "$tls/ca.pem"
