#!/usr/bin/python3
"""Recall and precision of the album match, through `sleevo grab`, for iTunes and Deezer.

Each case of a table (tests/grabbers/match_cases.txt, and the held-out match_cases_heldout.txt;
their heads say how they are written) becomes the answer each service would give, served by the
loopback fixture site (tests/grabbers/fixture_server.py) as the proxy, every listing with a
picture of its own; one `sleevo grab` per case and service, and the picture it fetched says which
listing it took.

  recall     cases where the right album is listed and a right listing is taken, of those listed
  precision  right listings taken, of all listings taken

A "+" listing is right; a "~" one only when the case lists no "+". Usage:
  match_table.py [--every N] [--table FILE ...] SLEEVO [SLEEVO ...]
(--every N takes every Nth case only: a brief run). Exits non-zero when a run of the tool fails
outright (no "result:" line), not on a miss: the figures are the result.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
SERVER = os.path.join(ROOT, "tests", "grabbers", "fixture_server.py")
TABLES = [os.path.join(ROOT, "tests", "grabbers", n) for n in ("match_cases.txt", "match_cases_heldout.txt")]


def load(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            line = re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), line)
            if line.startswith("="):
                nfd = line.startswith("=nfd ")
                body = line[5:] if nfd else line[3:] if line.startswith("=? ") else line[2:]
                artist, album = [x.strip() for x in body.split("|")]
                if nfd:
                    artist, album = unicodedata.normalize("NFD", artist), unicodedata.normalize("NFD", album)
                cases.append({"line": n, "artist": artist, "album": album, "listings": []})
            else:
                kind, artist, title = [x.strip() for x in line[2:].split("|")]
                cases[-1]["listings"].append((line[0], kind, artist, title))
    return cases


def itunes_answer(listings):
    results = []
    for i, (_, kind, artist, title) in enumerate(listings):
        suffix = " - Single" if kind == "single" else " - EP" if kind == "ep" else ""
        results.append({"wrapperType": "collection", "collectionType": "Compilation" if kind == "compilation" else "Album",
                        "artistName": artist, "collectionName": title + suffix,
                        "artworkUrl100": "https://is1-ssl.mzstatic.com/t/%d/100x100bb.jpg" % i})
    return {"resultCount": len(results), "results": results}


def deezer_answer(listings):
    data = []
    for i, (_, kind, artist, title) in enumerate(listings):
        data.append({"title": title, "record_type": "compile" if kind == "compilation" else kind,
                     "cover_big": "https://e-cdns-images.dzcdn.net/c/%d/500x500.jpg" % i,
                     "cover_xl": "https://e-cdns-images.dzcdn.net/c/%d/1000x1000.jpg" % i,
                     "artist": {"name": artist}})
    return {"data": data, "total": len(data)}


SERVICES = {
    "itunes": ("itunes.apple.com", "/search", itunes_answer, "is1-ssl.mzstatic.com", "/t/%d/1200x1200bb.jpg"),
    "deezer": ("api.deezer.com", "/search/album", deezer_answer, "e-cdns-images.dzcdn.net", "/c/%d/1000x1000.jpg"),
}


def main():
    args = sys.argv[1:]
    every, tables, binaries = 1, [], []
    while args:
        a = args.pop(0)
        if a == "--every":
            every = int(args.pop(0))
        elif a == "--table":
            tables.append(args.pop(0))
        else:
            binaries.append(a)
    if not binaries:
        sys.exit(__doc__)
    tables = tables or [t for t in TABLES if os.path.exists(t)]
    work = tempfile.mkdtemp(prefix="sleevo-match-")
    pages = os.path.join(work, "pages")
    os.makedirs(pages)
    jpeg = subprocess.run(["convert", "-size", "16x16", "xc:#336699", "jpg:-"], capture_output=True, check=True).stdout
    with open(os.path.join(pages, "cover.jpg"), "wb") as f:
        f.write(jpeg)
    server = subprocess.Popen([sys.executable, SERVER, "--pages", pages, "--tls", os.path.join(work, "tls")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    proxy = "http://127.0.0.1:%d" % port
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy}))

    def control(path, body=None):
        req = urllib.request.Request("http://fixture.control" + path, data=None if body is None else json.dumps(body).encode(),
                                     method="POST" if body is not None or path == "/reset" else "GET")
        return opener.open(req).read()

    env = dict(os.environ, http_proxy=proxy, https_proxy=proxy, HTTP_PROXY=proxy, HTTPS_PROXY=proxy)
    ca = os.path.join(work, "tls", "ca.pem")
    failed = False
    for table in tables:
        cases = load(table)[::every]
        for b in binaries:
            for service, (host, path, answer, picture_host, picture_path) in SERVICES.items():
                listed = hit = taken = right = 0
                misses, wrong = [], []
                for c in cases:
                    control("/reset", {})
                    control("/route", {"host": host, "path": path, "content_type": "application/json",
                                       "text": json.dumps(answer(c["listings"]))})
                    for i in range(len(c["listings"])):
                        control("/route", {"host": picture_host, "path": picture_path % i, "file": "cover.jpg",
                                           "content_type": "image/jpeg"})
                    covers = os.path.join(work, "covers")
                    subprocess.run(["rm", "-rf", covers])
                    r = subprocess.run([b, "grab", "--site", service, "--artist", c["artist"], "--album", c["album"],
                                        "--covers", covers, "--temp", work + "/", "--ca-file", ca],
                                       env=env, capture_output=True, text=True)
                    if "result:" not in r.stdout:
                        failed = True
                        print("line %d: %s failed: %s" % (c["line"], service, (r.stdout + r.stderr)[-300:]))
                        continue
                    requests = json.loads(control("/requests"))
                    fetched = [q["path"] for q in requests if q["host"] == picture_host]
                    index = next((i for i in range(len(c["listings"])) if picture_path % i in fetched), None)
                    marks = [l[0] for l in c["listings"]]
                    has_plus = "+" in marks
                    good = {"+"} if has_plus else {"~"}
                    if "+" in marks or "~" in marks:
                        listed += 1
                    if index is not None:
                        taken += 1
                        if marks[index] in good:
                            right += 1
                            hit += 1
                        else:
                            wrong.append("line %d (%s | %s) took %s" % (c["line"], c["artist"], c["album"],
                                                                        " | ".join(c["listings"][index])))
                    elif "+" in marks or "~" in marks:
                        misses.append("line %d (%s | %s)" % (c["line"], c["artist"], c["album"]))
                print("%-24s %-22s %-7s cases %3d  recall %3d/%3d = %5.1f%%  precision %3d/%3d = %5.1f%%" % (
                    os.path.basename(table), os.path.basename(b), service, len(cases), hit, listed,
                    100.0 * hit / max(listed, 1), right, taken, 100.0 * right / max(taken, 1)), flush=True)
                for m in misses:
                    print("    missed: " + m)
                for w in wrong:
                    print("    wrong:  " + w)
    server.stdin.close()
    server.wait(timeout=10)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
