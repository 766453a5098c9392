#!/usr/bin/env python3
"""The cover sites of the demo and of the Wine tests that play a library: the loopback fixture
server of the grabber tests, with two more route keys that make a download take visible time:
  delay   seconds to wait before answering
  pace    seconds over which the body is sent, in 16 pieces (Content-Length is sent first)
and run-time routes read from files at start (--routes FILE, repeatable; a "file" given as an
absolute path is read from there).

Usage: cover_sites.py --pages DIR [--routes FILE]... [--port N]
Prints "PORT n" once listening; stops on SIGTERM or when standard input closes.
"""
import argparse
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "grabbers"))
import fixture_server  # noqa: E402


class Handler(fixture_server.Handler):
    def answer(self, state, route):
        delay = float(route.get("delay", 0))
        if delay > 0:
            time.sleep(min(delay, 60))
        pace = float(route.get("pace", 0))
        if pace <= 0 or route.get("behaviour"):
            return super().answer(state, route)
        data = self.content(state, route)
        self.send_response(int(route.get("status", 200)))
        self.send_header("Content-Type", route.get("content_type", "text/html"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.flush()
        pieces = 16
        step = max(1, (len(data) + pieces - 1) // pieces)
        for at in range(0, len(data), step):
            self.wfile.write(data[at:at + step])
            self.wfile.flush()
            time.sleep(min(pace, 60) / pieces)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pages", required=True)
    ap.add_argument("--routes", action="append", default=[])
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    try:
        server = fixture_server.Server(("127.0.0.1", args.port), Handler)
    except OSError as e:
        print("cannot listen on 127.0.0.1:%d: %s" % (args.port, (e.strerror or str(e)).lower()), file=sys.stderr,
              flush=True)
        sys.exit(3)
    server.state = fixture_server.State(args.pages)
    for path in args.routes:
        with open(path, encoding="utf-8") as f:
            server.state.dynamic.extend(json.load(f).get("routes", []))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
