#!/usr/bin/python3
"""Peak memory and CPU time of `sleevo grab` against cover-site answers built to bloat it.

Starts the loopback fixture site (tests/grabbers/fixture_server.py) as the proxy, serves each
hostile answer (gzipped, as small on the wire as such an answer can be) and runs one search per
case under /usr/bin/time. Usage: hostile_pages.py [--lookup-only] SLEEVO [SLEEVO ...] (e.g. an
older build beside the current one).
"""
import json
import os
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "grabbers", "fixture_server.py")
MB = 1 << 20


def german_page(size):
    head = "<b>Suche nach: Abba Gold</b>\n"
    rows, i = [], 0
    n = len(head)
    while n < size:
        row = '<a href="cover.php?id=%d">Band %d - Album %d</a>\n' % (i, i, i)
        rows.append(row)
        n += len(row)
        i += 1
    return head + "".join(rows), i


def polish_row(i, page):
    return ('<tr>\n <td class=art><a href="http://okladki.example/cover.php?id=%d">Abba</a></td>\n'
            ' <td class=strona><span class=s><b>Prz\xf3d</b></span></td>\n <td class=nr>ID: %d</td>\n</tr>\n'
            '<tr>\n <td colspan=3 class=opis><table width=100%%><tr><td>Album:</td>\n'
            ' <td><font size=2><b><i>Album %d-%d</i></b></font></td></tr></table></td>\n</tr>\n' % (i, i, page, i))


def polish_page(size, page, pages):
    head = "<font class=nius>Wyszukiwarka</font>\n<td>Strona: " + "".join(
        '<a href="szukaj.php?p=%d">%d</a>\n' % (p, p) for p in range(1, pages + 1)) + "</td>\n"
    parts, n, i = [head], len(head), 0
    while n < size:
        r = polish_row(i, page)
        parts.append(r)
        n += len(r)
        i += 1
    return "".join(parts), i


def main():
    args = sys.argv[1:]
    lookup_only = "--lookup-only" in args
    binaries = [a for a in args if a != "--lookup-only"]
    if not binaries:
        sys.exit(__doc__)
    work = tempfile.mkdtemp(prefix="sleevo-hostile-")
    pages = os.path.join(work, "pages")
    os.makedirs(pages)
    body = 32 * MB - 4096  # within the client's body bound, so the whole answer is read

    german, german_rows = german_page(body)
    with open(os.path.join(pages, "german.html"), "w", encoding="latin-1") as f:
        f.write(german)
    polish_files = []
    for p in range(6):
        text, _ = polish_page(body, p, 51)
        name = "polish%d.html" % p
        with open(os.path.join(pages, name), "w", encoding="latin-1") as f:
            f.write(text)
        polish_files.append(name)

    server = subprocess.Popen([sys.executable, SERVER, "--pages", pages, "--tls", os.path.join(work, "tls")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    proxy = "http://127.0.0.1:%d" % port
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy}))

    def route(r):
        req = urllib.request.Request("http://fixture.control/route", data=json.dumps(r).encode(), method="POST")
        opener.open(req).read()

    # The fifth source: a release-group list of empty objects, 32 MB inflated.
    route({"host": "musicbrainz.org", "path": "/ws/2/release-group/", "size": body, "gzip": True,
           "prefix_b64": __import__("base64").b64encode(b'{"release-groups":[').decode(),
           "repeat_b64": __import__("base64").b64encode(b"{},").decode()})
    # The two services after it: whole answers of 32 MB listing albums that all match, each with a
    # picture on the service's own host.
    for name, head, item, tail in [
            ("itunes.json", b'{"resultCount":1,"results":[',
             b'{"artistName":"Abba","collectionName":"Gold","artworkUrl100":"https://a.mzstatic.com/g/100x100bb.jpg"}',
             b']}'),
            ("deezer.json", b'{"data":[',
             b'{"title":"Gold","cover_xl":"https://e.dzcdn.net/g.jpg","artist":{"name":"Abba"}}', b'],"total":1}')]:
        count = (body - len(head) - len(tail)) // (len(item) + 1)
        with open(os.path.join(pages, name), "wb") as f:
            f.write(head + b",".join([item] * count) + tail)
    route({"host": "itunes.apple.com", "path": "/search", "file": "itunes.json", "gzip": True})
    route({"host": "api.deezer.com", "path": "/search/album", "file": "deezer.json", "gzip": True})
    route({"host": "cover-archiv.example", "path": "/coversuche.php", "file": "german.html", "gzip": True})
    route({"host": "okladki.example", "path": "/szukaj.php", "file": polish_files[0], "gzip": True})
    for p in range(2, 52):
        route({"host": "okladki.example", "path": "/szukaj.php", "query": "szukaj=audio&p=%d&l=Abba" % p,
               "file": polish_files[p % 6], "gzip": True})

    cases = [
        ("fifth source: 32 MB of empty release groups", "cover-art-archive", "Abba"),
        ("iTunes: 32 MB of matching albums", "itunes", "Abba"),
        ("Deezer: 32 MB of matching albums", "deezer", "Abba"),
        ("German site: %d one-line rows (32 MB)" % german_rows, "german", "Abba"),
        ("Polish site: 51 result pages of 32 MB, six distinct", "polish", "Abba"),
    ]
    env = dict(os.environ, http_proxy=proxy, https_proxy=proxy, HTTP_PROXY=proxy, HTTPS_PROXY=proxy)
    ca = os.path.join(work, "tls", "ca.pem")
    for title, site, artist in [] if lookup_only else cases:
        for b in binaries:
            covers = os.path.join(work, "covers")
            os.makedirs(covers, exist_ok=True)
            cmd = ["/usr/bin/time", "-f", "%M %U %S %e", b, "grab", "--site", site, "--artist", artist,
                   "--album", "Gold", "--covers", covers, "--temp", work + "/", "--ca-file", ca]
            r = subprocess.run(cmd, env=env, capture_output=True, text=True)
            peak, user, sys_, wall = r.stderr.strip().splitlines()[-1].split()
            lines = r.stdout.count("\n")
            print("%-52s %-22s peak %7.1f MB  cpu %6.2f s  wall %6.2f s  log lines %d" % (
                title, os.path.basename(b), int(peak) / 1024, float(user) + float(sys_), float(wall), lines),
                flush=True)
    # The German page once more through the plug-in's own lookup and download thread, where each
    # log line used to be a round trip to the window thread.
    track = os.path.join(work, "track.mp3")
    from mutagen.id3 import ID3, TPE1, TALB
    open(track, "wb").write(b"\xff\xfb\x90\x00" + b"\x00" * 413)
    tag = ID3()
    tag.add(TPE1(encoding=3, text="Abba"))
    tag.add(TALB(encoding=3, text="Gold"))
    tag.save(track)
    for b in binaries:
        covers = os.path.join(work, "covers-lookup")
        os.makedirs(covers, exist_ok=True)
        if os.path.exists(os.path.join(work, "bl.txt")):
            os.remove(os.path.join(work, "bl.txt"))  # each run searches afresh
        cmd = ["/usr/bin/time", "-f", "%M %U %S %e", b, "lookup", track, "--covers", covers, "--download",
               "--sites", "german", "--temp", work + "/", "--blacklist", os.path.join(work, "bl.txt")]
        r = subprocess.run(cmd, env=env, capture_output=True, text=True)
        peak, user, sys_, wall = r.stderr.strip().splitlines()[-1].split()
        print("%-52s %-22s peak %7.1f MB  cpu %6.2f s  wall %6.2f s" % (
            "German site through the lookup's download thread", os.path.basename(b), int(peak) / 1024,
            float(user) + float(sys_), float(wall)), flush=True)
    server.stdin.close()
    server.wait()


if __name__ == "__main__":
    main()
