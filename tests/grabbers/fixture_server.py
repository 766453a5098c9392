#!/usr/bin/env python3
"""Loopback stand-in for the cover sites, for tests only.

Listens on 127.0.0.1 and acts as a forward proxy for the fictional *.example hosts: a request
(absolute-form target through the proxy, or origin-form with a Host header) is answered from the
routes, never forwarded anywhere. Every request to a site is recorded.

With --tls DIR it also takes CONNECT tunnels: it answers the TLS handshake itself with a server
certificate for the hosts in TLS_HOSTS, signed by a test CA (DIR/ca.pem; made there with openssl
unless it exists), and serves the requests inside from the same routes. Nothing goes out.

Routes come from PAGES/routes.json and from tests at run time. A route matches on host and path,
optionally on method, decoded query and decoded body; the newest run-time route wins. It answers
with a file under PAGES, literal bytes, or a misbehaviour:
  hang      accept the request and never answer
  trickle   send headers, then one body byte a second
  reset     drop the connection with a TCP reset
  gzipbomb  a small gzip body that inflates to a huge one
  huge      a 100 MB body
  redirect  302 (or the route's "status") to "location"

Control requests go to the host "fixture.control":
  POST /route     JSON route: host, path, [method, query, body], [status, content_type,
                  file | data_b64 | data_hex | text | repeat_b64 (with size: prefix_b64, if
                  given, then the pattern repeated up to that many bytes in all), gzip,
                  no_length, behaviour, location, size, headers (an object of extra response
                  headers)]
  POST /reset     forget run-time routes and recorded requests
  GET  /requests  JSON list of recorded requests: method, target, url (absolute, https:// inside a
                  tunnel), time (monotonic seconds), version, host, path, query, headers
                  ([name, value] pairs in order), body (bytes as Latin-1 text);
                  with ?format=lines a plain-text form of the same

Usage: fixture_server.py --pages DIR [--tls DIR]   (prints "PORT n" once listening; stops on
SIGTERM or when standard input closes)
"""
import argparse
import base64
import gzip
import http.server
import json
import os
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

CONTROL_HOST = "fixture.control"
# The hosts the test certificate names: the real documented services and their picture hosts
# (only ever reached through this proxy in tests) and a fictional one.
TLS_HOSTS = ["musicbrainz.org", "coverartarchive.org", "archive.org", "*.us.archive.org", "itunes.apple.com",
             "*.mzstatic.com", "api.deezer.com", "*.dzcdn.net", "tls-site.example"]


def make_certificates(folder):
    """A test CA and a server certificate it signed, in folder (kept when already there)."""
    ca, cert, key = (os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key"))
    if all(os.path.exists(p) for p in (ca, cert, key)):
        return cert, key
    os.makedirs(folder, exist_ok=True)
    ca_key = os.path.join(folder, "ca.key")
    csr = os.path.join(folder, "server.csr")
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=" + ",".join("DNS:" + h for h in TLS_HOSTS) + "\n")
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n")
        f.write("extendedKeyUsage=serverAuth\n")
    run = lambda *args: subprocess.run(["openssl"] + list(args), check=True, capture_output=True)
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *new_key, "-keyout", ca_key, "-out", ca + ".tmp", "-days", "3",
        # A name of its own: a system that still trusts an earlier test CA must not take that one
        # for the issuer.
        "-subj", "/CN=Sleevo fixture CA " + os.urandom(8).hex(), "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *new_key, "-keyout", key, "-out", csr, "-subj", "/CN=fixture")
    run("x509", "-req", "-in", csr, "-CA", ca + ".tmp", "-CAkey", ca_key, "-set_serial", "2", "-out", cert,
        "-days", "3", "-extfile", ext)
    os.replace(ca + ".tmp", ca)  # last: its presence says the set is complete
    return cert, key


class State:
    def __init__(self, pages):
        self.pages = pages
        self.lock = threading.Lock()
        self.dynamic = []
        self.requests = []
        self.static = []
        path = os.path.join(pages, "routes.json")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.static = json.load(f).get("routes", [])
        self._bomb = None

    def bomb(self):
        # 256 MB of zeros as gzip with a zero time stamp (the header the client inflates), about
        # 260 KB. After a full flush the deflate block of 1 MB of zeros repeats byte for byte, so
        # the body is that block many times over, then an empty final block and the trailer.
        if self._bomb is None:
            z = zlib.compressobj(6, zlib.DEFLATED, 31)
            chunk = bytes(1 << 20)
            first = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
            block = z.compress(chunk) + z.flush(zlib.Z_FULL_FLUSH)
            count = 256
            crc = 0
            for _ in range(count):
                crc = zlib.crc32(chunk, crc)
            trailer = struct.pack("<II", crc, (count << 20) & 0xFFFFFFFF)
            self._bomb = first[:10] + block * count + b"\x03\x00" + trailer
        return self._bomb

    def find(self, host, method, path, query, body):
        with self.lock:
            candidates = list(reversed(self.dynamic)) + self.static
        for r in candidates:
            if r.get("host", "").lower() != host.lower() or r.get("path") != path:
                continue
            if "method" in r and r["method"] != method:
                continue
            if "query" in r and r["query"] != query:
                continue
            if "body" in r and r["body"] != body:
                continue
            return r
        return None


def decode(text):
    return urllib.parse.unquote(text, encoding="latin-1")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "fixture"

    def log_message(self, fmt, *args):
        pass

    tls_host = None  # the host of the CONNECT tunnel this connection carries

    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
            if self.command == "CONNECT":
                return self.tunnel()
            self.serve()
            self.wfile.flush()
        except (ConnectionError, BrokenPipeError, socket.timeout, ssl.SSLError):
            self.close_connection = True

    def tunnel(self):
        context = self.server.tls
        if context is None or self.tls_host is not None:
            self.close_connection = True
            return self.reply(405, b"no tunnels here", "text/plain")
        self.wfile.write(b"HTTP/1.0 200 Connection established\r\n\r\n")
        self.wfile.flush()
        self.tls_host = self.path.rsplit(":", 1)[0]
        self.connection = context.wrap_socket(self.connection, server_side=True)
        self.rfile = self.connection.makefile("rb")
        self.wfile = socketserver._SocketWriter(self.connection)
        self.close_connection = False
        try:
            while not self.close_connection:
                self.handle_one_request()
        finally:
            self.connection.close()

    def serve(self):
        state = self.server.state
        target = self.path
        split = urllib.parse.urlsplit(target)
        if split.scheme:
            host = split.hostname or ""
        else:
            host = (self.headers.get("Host") or self.tls_host or "").split(":")[0]
        raw_path = split.path or "/"
        raw_query = split.query
        if "?" in target and not split.query and target.endswith("?"):
            raw_query = ""
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path = decode(raw_path)

        if host == CONTROL_HOST:
            return self.control(state, path, body)

        record = {
            "method": self.command,
            "target": target,
            "url": ("https://" + host + target) if self.tls_host is not None else
                   (target if split.scheme else "http://" + host + target),
            "time": time.monotonic(),
            "version": self.request_version,
            "host": host,
            "path": raw_path,
            "query": raw_query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        with state.lock:
            state.requests.append(record)

        route = state.find(host, self.command, path, decode(raw_query), decode(body.decode("latin-1")))
        if route is None:
            return self.reply(404, b"<html><body>Not found</body></html>", "text/html")
        self.answer(state, route)

    def control(self, state, path, body):
        if self.command == "POST" and path == "/route":
            route = json.loads(body.decode("utf-8"))
            with state.lock:
                state.dynamic.append(route)
            return self.reply(200, b"ok", "text/plain")
        if self.command == "POST" and path == "/reset":
            with state.lock:
                state.dynamic.clear()
                state.requests.clear()
            return self.reply(200, b"ok", "text/plain")
        if path == "/requests":
            with state.lock:
                requests = list(state.requests)
            if "format=lines" in self.path:
                # For test programs without a JSON parser: "> request line", "H name: value", "B body".
                out = []
                for r in requests:
                    out.append("> %s %s %s" % (r["method"], r["target"], r["version"]))
                    out.extend("H %s: %s" % (k, v) for k, v in r["headers"])
                    out.append("B " + r["body"])
                return self.reply(200, ("\n".join(out) + "\n").encode("latin-1"), "text/plain")
            return self.reply(200, json.dumps(requests).encode("utf-8"), "application/json")
        return self.reply(404, b"no such control", "text/plain")

    def reply(self, status, data, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def content(self, state, route):
        if "file" in route:
            with open(os.path.join(state.pages, route["file"]), "rb") as f:
                return f.read()
        if "data_b64" in route:
            return base64.b64decode(route["data_b64"])
        if "data_hex" in route:
            return bytes.fromhex(route["data_hex"])
        if "repeat_b64" in route:
            prefix = base64.b64decode(route.get("prefix_b64", ""))
            pattern = base64.b64decode(route["repeat_b64"])
            size = int(route["size"])
            return (prefix + pattern * (size // len(pattern) + 1))[:size]
        return route.get("text", "").encode("latin-1")

    def answer(self, state, route):
        behaviour = route.get("behaviour", "")
        ctype = route.get("content_type", "text/html")
        if behaviour == "hang":
            # Wait until the client gives up (or a long time passes).
            self.connection.settimeout(120)
            try:
                self.connection.recv(1)
            except OSError:
                pass
            self.close_connection = True
            return
        if behaviour == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        if behaviour == "redirect":
            return self.reply(int(route.get("status", 302)), b"", "text/html",
                              [("Location", route["location"])])
        if behaviour == "trickle":
            data = self.content(state, route) or b"x" * 100
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.flush()
            for b in data:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(1)
            return
        if behaviour == "gzipbomb":
            return self.reply(200, state.bomb(), ctype)
        if behaviour == "huge":
            size = int(route.get("size", 100 << 20))
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length" if not route.get("no_length") else "X-No-Length", str(size))
            self.end_headers()
            chunk = b"\0" * 65536
            sent = 0
            while sent < size:
                n = min(len(chunk), size - sent)
                self.wfile.write(chunk[:n])
                sent += n
            return
        data = self.content(state, route)
        if route.get("gzip"):
            data = gzip.compress(data, mtime=0)
        extra = [("Content-Length", str(len(data)))] if not route.get("no_length") else []
        self.send_response(int(route.get("status", 200)))
        self.send_header("Content-Type", ctype)
        extra += list(route.get("headers", {}).items())
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pages", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls")
    args = ap.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.pages)
    server.tls = None
    if args.tls:
        cert, key = make_certificates(args.tls)
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(cert, key)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends when the parent closes our standard input (or kills us).
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
