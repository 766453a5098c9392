#!/usr/bin/env python3
"""Drives the plug-in in the stand-in host under wine64 through many track changes and reports
how it held up: the host's memory per track change, its handles and threads, how long the
window thread was held per change, and how long each cover took from the file's start to its
picture in the window.

Usage: soak.py N [--out DIR] [--gap MS] [--timer-only] [--compare] [--before DLL] [--seed S]
  N           track changes (next, with prev, stop/play and the cover's menu on the way)
  --out DIR   where the library, schedules and probe logs go (default build/soak); the library
              is made once and kept
  --gap MS    mean time between two changes (default 400; each gap is 0.6x to 1.4x of it)
  --compare   also run the same schedule without the host's announcements (the plug-in's timer
              alone), and, with --before, with that DLL; the figures are printed side by side
  --timer-only  only the run without announcements
Needs ImageMagick's convert, ffmpeg and the mutagen module, and a win64 build.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

try:
    from mutagen.flac import FLAC, Picture
    from mutagen.id3 import APIC, ID3, TALB, TIT2, TPE1
    from mutagen.mp4 import MP4, MP4Cover
except ImportError:
    sys.exit("soak.py: the mutagen module is missing (apt-get install python3-mutagen)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# kind, size, where the cover is, colours (one track per colour; a change never keeps a colour)
KINDS = [
    ("tag-jpeg-1mb", 3000, "tag", "jpg", ["#D02020", "#E07070"]),
    ("tag-png", 3000, "tag", "png", ["#20A040", "#70D090"]),
    ("tag-jpeg-largest", 5000, "tag", "jpg", ["#2040D0", "#7090F0"]),
    ("folder-jpg", 2400, "folder", "jpg", ["#C020C0", "#E080E0"]),
    ("folder-png", 2400, "folder", "png", ["#20C0C0", "#90E0E0"]),
    ("flac-jpeg-1mb", 3000, "flac", "jpg", ["#C08020", "#E0B070"]),
    ("flac-png", 3000, "flac", "png", ["#80C020", "#B0E070"]),
    ("m4a-jpeg-1mb", 3000, "m4a", "jpg", ["#2080C0", "#70B0E0"]),
    ("none", 0, "none", "", [None, None]),
]


def tag_other(track, where, artist, album, data, fmt):
    """A FLAC or M4A track's artist, album and front cover, as mutagen writes them."""
    mime = "image/jpeg" if fmt == "jpg" else "image/png"
    if where == "flac":
        f = FLAC(track)
        f["artist"], f["album"] = artist, album
        p = Picture()
        p.type, p.mime, p.data = 3, mime, data
        f.add_picture(p)
    else:
        f = MP4(track)
        f["\xa9ART"], f["\xa9alb"] = artist, album
        f["covr"] = [MP4Cover(data, imageformat=MP4Cover.FORMAT_JPEG if fmt == "jpg" else MP4Cover.FORMAT_PNG)]
    f.save()


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def picture(path, size, colour, fmt):
    if fmt == "jpg":
        # Noise makes a 3000x3000 JPEG about 1 MB, as a scanned cover is.
        run("convert", "-size", f"{size}x{size}", f"xc:{colour}", "-attenuate", "0.6", "+noise", "Gaussian",
            "-quality", "70", path)
    else:
        run("convert", "-size", f"{size // 10}x{size // 10}", f"xc:{colour}", "-attenuate", "1", "+noise",
            "Gaussian", "-resize", f"{size}x{size}", "-depth", "8", path)


def make_library(out):
    lib = os.path.join(out, "library")
    done = os.path.join(lib, ".done")
    if os.path.exists(done):
        return read_manifest(lib)
    shutil.rmtree(lib, ignore_errors=True)
    os.makedirs(lib)
    silence = os.path.join(lib, "silence.mp3")
    run("ffmpeg", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "1", "-b:a", "32k", silence)
    silent = {"mp3": silence}
    for ext, codec in (("flac", "flac"), ("m4a", "aac")):
        silent[ext] = os.path.join(lib, "silence." + ext)
        run("ffmpeg", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "1", "-c:a", codec, silent[ext])
    tracks = []
    # Interleaved, so that the next track is always of another kind.
    for n in range(2):
        for kind, size, where, fmt, colours in KINDS:
            colour = colours[n]
            album = f"{kind} {n + 1}"
            folder = os.path.join(lib, "Soak Artist", album)
            os.makedirs(folder, exist_ok=True)
            ext = where if where in ("flac", "m4a") else "mp3"
            track = os.path.join(folder, "01 Track." + ext)
            shutil.copy(silent[ext], track)
            if ext != "mp3":
                pic = os.path.join(out, "pic." + fmt)
                picture(pic, size, colour, fmt)
                with open(pic, "rb") as f:
                    data = f.read()
                os.remove(pic)
                tag_other(track, where, "Soak Artist", album, data, fmt)
                tracks.append((kind, track, colour))
                continue
            tag = ID3()
            tag.add(TPE1(encoding=3, text="Soak Artist"))
            tag.add(TALB(encoding=3, text=album))
            tag.add(TIT2(encoding=3, text=f"{kind} {n + 1}"))
            if where == "tag":
                pic = os.path.join(out, "pic." + fmt)
                picture(pic, size, colour, fmt)
                with open(pic, "rb") as f:
                    data = f.read()
                os.remove(pic)
                tag.add(APIC(encoding=3, mime="image/jpeg" if fmt == "jpg" else "image/png", type=3, desc="",
                             data=data))
            elif where == "folder":
                picture(os.path.join(folder, "folder." + fmt), size, colour, fmt)
            tag.save(track, v2_version=3)
            tracks.append((kind, track, colour or "-"))
    for path in silent.values():
        os.remove(path)
    with open(os.path.join(lib, "manifest.tsv"), "w") as f:
        for kind, track, colour in tracks:
            f.write(f"{kind}\t{track}\t{colour}\n")
    open(done, "w").close()
    return read_manifest(lib)


def read_manifest(lib):
    with open(os.path.join(lib, "manifest.tsv")) as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]


def make_schedule(path, n, gap, seed):
    rnd = random.Random(seed)
    t = 3000  # the plug-in settles on the first track
    lines = []
    for i in range(1, n + 1):
        t += int(gap * rnd.uniform(0.6, 1.4))
        if i % 40 == 0:
            lines.append((t, "stop"))
            t += 200
            lines.append((t, "play"))
        elif i % 25 == 0:
            lines.append((t, "prev"))
        else:
            lines.append((t, "next"))
        if i % 60 == 30:
            lines.append((t + gap // 3, "context-menu"))
            lines.append((t + gap // 3 + 80, "keys escape"))
    lines.append((t + 2000, "close"))
    with open(path, "w") as f:
        for at, command in lines:
            f.write(f"{at} {command}\n")
    return t + 2000


def seed_settings(player):
    settings = os.path.join(player, "plugins", "sleevo")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "cover.ini"), "w") as f:
        f.write("[General]\nActive=1\nGetFromNet=0\n")


def run_host(out, name, tracks, schedule, end_ms, announce, plugin):
    player = os.path.join(out, "player-" + name)
    shutil.rmtree(player, ignore_errors=True)
    seed_settings(player)
    probe = os.path.join(out, name + ".probe")
    if os.path.exists(probe):
        os.remove(probe)
    args = [os.path.join(ROOT, "script", "host"), "--dir", player, "--no-seed", "--schedule", schedule,
            "--probe", probe]
    if not announce:
        args.append("--no-announce")
    if plugin:
        args += ["--plugin", plugin]
    args += [t[1] for t in tracks]
    env = dict(os.environ, WINEPREFIX=os.path.join(out, "wineprefix"),
               WINE_BASE_PREFIX=os.path.join(ROOT, "build", "wineprefix-base-wine64"))
    start = time.time()
    with open(os.path.join(out, name + ".host.txt"), "w") as log:
        rc = subprocess.run(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            timeout=end_ms / 1000 + 600).returncode
    return rc, probe, time.time() - start


def close_colour(hex_a, hex_b, tolerance=48):
    a = [int(hex_a.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4)]
    b = [int(hex_b.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4)]
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def analyse(probe, tracks):
    starts, held, colours, mems = [], [], [], []
    closed = float("inf")
    with open(probe, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "start":
                starts.append((float(parts[1]), int(parts[2])))
            elif parts[0] == "held":
                held.append((float(parts[1]), float(parts[2])))
            elif parts[0] == "colour":
                colours.append((float(parts[1]), parts[2]))
            elif parts[0] == "mem":
                handles = None if parts[4] == "-" else int(parts[4])
                mems.append((float(parts[1]), int(parts[2]), int(parts[3]), handles, int(parts[5])))
            elif parts[0] == "note" and parts[2:] == ["close"]:
                closed = float(parts[1])
    # Held: the longest hold-up that began while each file was the newest one.
    per_change, per_kind, latency, missed = [], {}, {}, 0
    hi = ci = 0
    for k, (t, index) in enumerate(starts):
        # The last change ends where the host starts to close (the plug-in's quit is no change).
        end = starts[k + 1][0] if k + 1 < len(starts) else closed
        worst = 0.0
        while hi < len(held) and held[hi][0] < t:
            hi += 1
        j = hi
        while j < len(held) and held[j][0] < end:
            worst = max(worst, held[j][1])
            j += 1
        kind, _, colour = tracks[index]
        if k > 0:  # the first start comes before the plug-in is loaded
            per_change.append(worst)
            per_kind.setdefault(kind, []).append(worst)
        # Play after stop restarts the file that shows already: nothing new to paint.
        if colour == "-" or k == 0 or index == starts[k - 1][1]:
            continue
        while ci < len(colours) and colours[ci][0] < t:
            ci += 1
        j = ci
        seen = None
        while j < len(colours) and colours[j][0] < end:
            if colours[j][1] != "-" and close_colour(colours[j][1], colour):
                seen = colours[j][0]
                break
            j += 1
        if seen is None:
            missed += 1
        else:
            latency.setdefault(kind, []).append(seen - t)
    # Memory per change: a least-squares line through the working set against the changes made,
    # past the first tenth (caches filling).
    points = []
    for t, ws, _pf, _h, _th in mems:
        made = sum(1 for s in starts if s[0] <= t)
        points.append((made, ws))
    points = points[len(points) // 10:]
    slope = float("nan")
    if len(points) >= 2:
        mx = statistics.fmean(p[0] for p in points)
        my = statistics.fmean(p[1] for p in points)
        den = sum((p[0] - mx) ** 2 for p in points)
        if den:
            slope = sum((p[0] - mx) * (p[1] - my) for p in points) / den
    counted = [m for m in mems if m[3] is not None]
    before_quit = [m for m in mems if m[0] < closed]
    return {
        "changes": len(starts) - 1,
        "held": per_change,
        "held_kind": per_kind,
        "latency": latency,
        "missed": missed,
        "slope": slope,
        "mem_first": mems[0] if mems else None,
        "mem_last": mems[-1] if mems else None,
        "mem_before_quit": before_quit[-1] if before_quit else None,
        # Counted first before the plug-in is loaded; the first count after is the baseline.
        "handles_first": next((m[3] for m in counted if len(starts) > 1 and m[0] > starts[1][0]),
                              counted[0][3] if counted else None),
        "handles_before_quit": max((m for m in counted if m[0] < closed), key=lambda m: m[0], default=(0, 0, 0, None))[3],
        "handles_last": counted[-1][3] if counted else None,
    }


def report(results):
    names = [r[0] for r in results]
    rows = []

    def row(label, fn):
        rows.append([label] + [fn(r) for _, r in results])

    ms = lambda v: "n/a" if v != v else f"{v:.1f}"
    row("exit status", lambda r: str(r["rc"]))
    row("track changes seen", lambda r: str(r["changes"]))
    for kind, *_ in KINDS:
        if kind == "none":
            continue
        row(f"start to picture, {kind}: median ms",
            lambda r, k=kind: ms(statistics.median(r["latency"][k])) if r["latency"].get(k) else "n/a")
    every = lambda r: [v for vs in r["latency"].values() for v in vs]
    row("start to picture, all: median ms", lambda r: ms(statistics.median(every(r))) if every(r) else "n/a")
    row("start to picture, all: p99 / worst ms",
        lambda r: f"{ms(percentile(every(r), 99))} / {ms(max(every(r)))}" if every(r) else "n/a")
    row("covers not shown before the next change", lambda r: str(r["missed"]))
    row("window thread held per change: median ms", lambda r: ms(statistics.median(r["held"])))
    row("  99th percentile ms", lambda r: ms(percentile(r["held"], 99)))
    row("  worst ms", lambda r: ms(max(r["held"])))
    row("  changes held >= 16 ms", lambda r: str(sum(1 for v in r["held"] if v >= 16)))
    for kind, *_ in KINDS:
        row(f"  held, {kind}: median / worst ms",
            lambda r, k=kind: (ms(statistics.median(r["held_kind"][k])) + " / " + ms(max(r["held_kind"][k])))
            if r["held_kind"].get(k) else "n/a")
    row("working set slope, bytes per change", lambda r: f"{r['slope']:+.0f}")
    row("working set start / end MB",
        lambda r: f"{r['mem_first'][1] / 1e6:.1f} / {r['mem_before_quit'][1] / 1e6:.1f}" if r["mem_first"] else "n/a")
    row("handles first count while playing / last before quit / after quit",
        lambda r: f"{r['handles_first']} / {r['handles_before_quit']} / {r['handles_last']}")
    row("threads start / end / after quit",
        lambda r: f"{r['mem_first'][4]} / {r['mem_before_quit'][4]} / {r['mem_last'][4]}" if r["mem_first"] else "n/a")
    row("wall time s", lambda r: f"{r['wall']:.0f}")
    widths = [max(len(x[i]) for x in rows + [[""] + names]) for i in range(len(names) + 1)]
    print("  ".join(h.ljust(w) for h, w in zip([""] + names, widths)))
    for x in rows:
        print("  ".join(c.ljust(w) for c, w in zip(x, widths)))
    print("(held: a message sent to the host's window waited that long; below 3 ms counts as 0;"
          " start to picture: from the host starting the file to the cover's colour in the middle"
          " of the picture)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("n", type=int)
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "soak"))
    ap.add_argument("--gap", type=int, default=400)
    ap.add_argument("--compare", action="store_true")
    ap.add_argument("--timer-only", action="store_true")
    ap.add_argument("--before")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    if a.n < 1:
        sys.exit("soak.py: N must be at least 1")
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    tracks = make_library(out)
    schedule = os.path.join(out, "schedule.txt")
    end_ms = make_schedule(schedule, a.n, a.gap, a.seed)
    variants = []
    if not a.timer_only:
        variants.append(("announced", True, None))
    if a.compare or a.timer_only:
        variants.append(("timer", False, None))
    if a.before:
        variants.append(("before", True, os.path.abspath(a.before)))
    results = []
    for name, announce, plugin in variants:
        print(f"soak: {name}: {a.n} changes, about {end_ms / 1000:.0f} s", flush=True)
        rc, probe, wall = run_host(out, name, tracks, schedule, end_ms, announce, plugin)
        r = analyse(probe, tracks)
        r["rc"], r["wall"] = rc, wall
        results.append((name, r))
    report(results)
    return 0 if all(r["rc"] == 0 for _, r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
