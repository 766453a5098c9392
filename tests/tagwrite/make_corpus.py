#!/usr/bin/python3
"""Tracks as a real library holds them, tagged by several independent writers, for the rewrite
corpus check (check_corpus.py).

  make_corpus.py DIR    writes the tracks, DIR/cover.jpg, DIR/cover.png and DIR/manifest.json

Each manifest entry names the track, the writer, the tag version, whether a correct rewriter
rewrites the tag ("rewrite") or refuses it and leaves the file alone ("refuse"), and for rewrites
what attach does to the pictures: "added", or "kept" when a front cover with an empty
description is already there.
"""
import importlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

# Tool -> the Debian package that brings it; a missing one stops the run instead of thinning
# the corpus without anyone noticing.
TOOLS = {"ffmpeg": "ffmpeg", "id3v2": "id3v2", "kid3-cli": "kid3-cli"}
MODULES = {"mutagen": "python3-mutagen", "eyed3": "python3-eyed3"}


def require_tools():
    missing = ["%s (Debian package %s)" % (t, p) for t, p in TOOLS.items() if not shutil.which(t)]
    for module, package in MODULES.items():
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append("python module %s (Debian package %s)" % (module, package))
    if missing:
        sys.exit("make_corpus.py: missing " + ", ".join(missing) + "; run script/bootstrap")


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        sys.exit("make_corpus.py: %s failed (%d): %s%s" % (args[0], done.returncode, done.stdout, done.stderr))


# --- Tags laid out byte by byte, for what no writer at hand produces -----------------------------

def synchsafe(n):
    return bytes((n >> shift) & 0x7F for shift in (21, 14, 7, 0))


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def text(enc, *values, bom=True):
    """A text frame's content: encoding byte, then the values zero-separated."""
    if enc == 0:
        parts, sep = [v.encode("latin-1") for v in values], b"\0"
    elif enc == 1:
        parts, sep = [(b"\xff\xfe" if bom else b"") + v.encode("utf-16-le") for v in values], b"\0\0"
    elif enc == 2:
        parts, sep = [v.encode("utf-16-be") for v in values], b"\0\0"
    else:
        parts, sep = [v.encode("utf-8") for v in values], b"\0"
    return bytes([enc]) + sep.join(parts)


def comm(lang, desc, value):
    return b"\0" + lang + desc.encode("latin-1") + b"\0" + value.encode("latin-1")


def apic(ptype, desc, data, mime=b"image/jpeg"):
    return b"\0" + mime + b"\0" + bytes([ptype]) + desc.encode("latin-1") + b"\0" + data


def frame(version, fid, content, status=0, fmt=0, plain_size=False):
    if version == 2:
        return fid + len(content).to_bytes(3, "big") + content
    size = synchsafe(len(content)) if version == 4 and not plain_size else len(content).to_bytes(4, "big")
    return fid + size + bytes([status, fmt]) + content


def frame24_unsynced(fid, content):
    """A v2.4 frame with its own unsynchronisation and a data length indicator."""
    body = synchsafe(len(content)) + unsync(content)
    return frame(4, fid, body, fmt=0x03)


def tag(version, frames, padding=0, flags=0, ext=b"", whole_unsync=False, size=None):
    data = ext + b"".join(frames) + b"\0" * padding
    if whole_unsync:
        data = unsync(data)
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(data) if size is None else size) + data


def id3v1(title, artist, album, year, comment, track, genre):
    return (b"TAG" + title.ljust(30, b"\0") + artist.ljust(30, b"\0") + album.ljust(30, b"\0") + year +
            comment.ljust(28, b"\0") + b"\0" + bytes([track, genre]))


# Picture bytes that unsynchronisation must change: FF 00, FF E0 and a trailing FF.
TRICKY_PICTURE = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"\xff\x00\xff\xe0\xff\xff\xe1" +
                  bytes(range(256)) * 2 + b"\xff")


class Corpus:
    def __init__(self, d, scratch):
        self.dir = d
        self.scratch = scratch
        self.entries = []
        self.audio = os.path.join(scratch, "plain.mp3")
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
             "-c:a", "libmp3lame", "-b:a", "64k", "-map_metadata", "-1", "-id3v2_version", "0",
             "-write_xing", "0", self.audio])
        self.raw = open(self.audio, "rb").read()
        self.jpeg = os.path.join(d, "cover.jpg")
        self.png = os.path.join(d, "cover.png")
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x96:duration=1",
             "-frames:v", "1", self.jpeg])
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=size=48x48",
             "-frames:v", "1", self.png])

    def add(self, name, writer, version, about, expect="rewrite", attach="added"):
        entry = {"name": name, "writer": writer, "version": version, "expect": expect, "about": about}
        if expect == "rewrite":
            entry["attach"] = attach
        self.entries.append(entry)
        return os.path.join(self.dir, name)

    def fresh(self, name, writer, version, about, **kw):
        path = self.add(name, writer, version, about, **kw)
        shutil.copyfile(self.audio, path)
        return path

    def hand(self, name, version, about, tag_bytes, v1=b"", **kw):
        path = self.add(name, "hand", version, about, **kw)
        open(path, "wb").write(tag_bytes + self.raw + v1)

    def write_manifest(self):
        with open(os.path.join(self.dir, "manifest.json"), "w") as f:
            json.dump(self.entries, f, indent=1, ensure_ascii=False)


def by_mutagen(c):
    from mutagen import id3
    png = open(c.png, "rb").read()

    # save() renders frames as they are: a TDRC stays in a v2.3 tag, a TYER in a v2.4 one.
    path = c.fresh("mutagen-v23.mp3", "mutagen", "2.3",
                   "UTF-16 and Latin-1, TYER and TDRC side by side, POPM with and without counter, "
                   "COMM languages XXX/blank/zeros, TBPM '128 BPM', TLAN, TRCK '5 of 12', "
                   "multiple values joined by '/', no padding, ID3v1")
    t = id3.ID3()
    t.add(id3.TIT2(encoding=1, text=["Żółć \u6771\u4eac"]))
    t.add(id3.TPE1(encoding=0, text=["Bj\u00f6rk", "Sj\u00f3n"]))
    t.add(id3.TALB(encoding=1, text=["Caf\u00e9 \u2605"]))
    t.add(id3.TYER(encoding=0, text=["1999"]))
    t.add(id3.TDRC(encoding=0, text=["2001-05-06T07:08:09"]))
    t.add(id3.TRCK(encoding=0, text=["5 of 12"]))
    t.add(id3.TBPM(encoding=0, text=["128 BPM"]))
    t.add(id3.TLAN(encoding=0, text=["English"]))
    t.add(id3.POPM(email="nocount@example.org", rating=128))
    t.add(id3.POPM(email="counted@example.org", rating=255, count=42))
    t.add(id3.TXXX(encoding=1, desc="CATALOG", text=["\u0416-42"]))
    for lang in ("XXX", "   ", "\0\0\0"):
        t.add(id3.COMM(encoding=1, lang=lang, desc="", text=["\u00c5ngstr\u00f6m " + repr(lang)]))
    t.save(path, v1=2, v2_version=3, v23_sep="/", padding=lambda info: 0)

    path = c.fresh("mutagen-v24.mp3", "mutagen", "2.4",
                   "UTF-8, UTF-16, UTF-16BE, zero-separated multiple values, TDRC '2001', TDOR "
                   "'2001-05', TYER in v2.4, sort names TSOP/TSOA/TSO2, COMM 'ENG', large padding")
    t = id3.ID3()
    t.add(id3.TIT2(encoding=3, text=["Żółć \u6771\u4eac"]))
    t.add(id3.TPE1(encoding=1, text=["Anna", "Bert \u00e9"]))
    t.add(id3.TCOM(encoding=2, text=["Carl", "D\u00f6ra"]))
    t.add(id3.TALB(encoding=0, text=["Caf\u00e9"]))
    t.add(id3.TDRC(encoding=0, text=["2001"]))
    t.add(id3.TDOR(encoding=3, text=["2001-05"]))
    t.add(id3.TYER(encoding=0, text=["1999"]))
    t.add(id3.TSOP(encoding=3, text=["Bjork, Anna"]))
    t.add(id3.TSOA(encoding=1, text=["Cafe"]))
    t.add(id3.TSO2(encoding=2, text=["Various"]))
    t.add(id3.TXXX(encoding=3, desc="CATALOG", text=["one", "two"]))
    t.add(id3.COMM(encoding=3, lang="ENG", desc="note", text=["\u00c5ngstr\u00f6m \u03a9"]))
    t.add(id3.TRCK(encoding=3, text=["5 of 12"]))
    t.save(path, v1=0, v2_version=4, padding=lambda info: 4000)

    path = c.fresh("mutagen-v24-front.mp3", "mutagen", "2.4",
                   "a front cover with empty description already there: attach keeps it", attach="kept")
    t = id3.ID3()
    t.add(id3.TIT2(encoding=3, text=["Has a cover"]))
    t.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=png))
    t.add(id3.TPE1(encoding=3, text=["After the picture"]))
    t.save(path, v1=0, v2_version=4, padding=lambda info: 100)

    path = c.fresh("mutagen-v23-pictures.mp3", "mutagen", "2.3",
                   "back cover before a described front cover: attach adds, detach removes the back cover")
    t = id3.ID3()
    t.add(id3.TIT2(encoding=1, text=["Two pictures"]))
    t.add(id3.APIC(encoding=1, mime="image/png", type=4, desc="back", data=png))
    t.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="front", data=TRICKY_PICTURE))
    t.add(id3.TALB(encoding=0, text=["Album"]))
    t.save(path, v1=0, v2_version=3, padding=lambda info: 50)


def by_eyed3(c):
    import logging
    import eyed3
    from eyed3.core import Date
    from eyed3.id3 import ID3_V2_3, ID3_V2_4, Tag
    from eyed3.id3.frames import ImageFrame
    logging.getLogger("eyed3").setLevel(logging.ERROR)
    jpeg = open(c.jpeg, "rb").read()
    png = open(c.png, "rb").read()
    for version, enc, date in ((ID3_V2_3, "utf16", Date(2001, 5, 6)), (ID3_V2_4, "utf16-be", Date(2001, 5, 6, 7, 8, 9))):
        v = "2.%d" % version[1]
        path = c.fresh("eyed3-v2%d.mp3" % version[1], "eyeD3", v,
                       "%s texts, POPM with counter, TRCK '05/12', a back and a described front cover "
                       "first in the tag" % enc)
        t = Tag()
        t.title = "Żółć \u6771\u4eac"
        t.artist = "Bj\u00f6rk \u2605"
        t.album = "Caf\u00e9"
        t.track_num = (5, 12)
        t.recording_date = date
        t.bpm = 128
        t.comments.set("\u00c5ngstr\u00f6m", "note", lang=b"eng")
        t.user_text_frames.set("\u0416-42", "CATALOG")
        t.popularities.set("me@example.org", 196, 7)
        t.images.set(ImageFrame.BACK_COVER, png, "image/png", "back")
        t.images.set(ImageFrame.FRONT_COVER, jpeg, "image/jpeg", "front")
        t.save(path, version=version, encoding=enc)


def by_id3lib(c):
    path = c.fresh("id3v2-v23.mp3", "id3v2 (id3lib)", "2.3",
                   "Latin-1 with non-ASCII, TYER, numeric genre '(17)', TXXX, TLAN, id3lib padding, ID3v1")
    run(["id3v2", "-a", "Bj\u00f6rk", "-A", "Caf\u00e9 cr\u00e8me", "-t", "Na\u00efve", "-c", "desc:H\u00e9llo:eng",
         "-y", "1999", "-T", "5/12", "-g", "17", "--TBPM", "128", "--TXXX", "CATALOG:X-42",
         "--TLAN", "English", "--TPE2", "Various", path], env=dict(os.environ, LC_ALL="C.UTF-8"))


def by_kid3(c):
    # kid3 keeps its settings in the user's configuration; these runs get their own.
    env = dict(os.environ, HOME=c.scratch, XDG_CONFIG_HOME=os.path.join(c.scratch, "config"),
               QT_QPA_PLATFORM="offscreen")
    # Tag.id3v2Version 0 is ID3v2.3 and 1 is ID3v2.4, both written by TagLib (kid3 disables
    # its id3lib plugin by default).
    cases = (("0", "TE_UTF16", "2.3", "a front cover with empty description: attach keeps it", True),
             ("1", "TE_UTF8", "2.4", "no picture", False))
    for setting, encoding, v, what, picture in cases:
        path = c.fresh("kid3-v2%s.mp3" % v[-1], "kid3-cli (TagLib)", v,
                       "%s texts, sort names, POPM, TXXX, TLAN, TRCK '5/12', %s" % (encoding, what),
                       attach="kept" if picture else "added")
        commands = ["config Tag.id3v2Version " + setting, "config Tag.textEncoding " + encoding,
                    "tag 2", "set title 'Żółć \u6771\u4eac'", "set artist 'Bj\u00f6rk'",
                    "set album 'Caf\u00e9'", "set date 2001-05-06", "set 'sort artist' 'Bjork'",
                    "set 'sort album' 'Cafe'", "set 'sort album artist' 'Various'", "set bpm 128",
                    "set language English", "set 'track number' 5/12", "set rating 196",
                    "set CATALOGNUMBER '\u0416-42'", "set comment 'hi there'"]
        if picture:
            commands.append("set 'picture:%s' ''" % c.png)
        commands.append("save")
        args = ["kid3-cli"]
        for command in commands:
            args += ["-c", command]
        run(args + [path], env=env)


def by_ffmpeg(c):
    for v in (3, 4):
        name = "ffmpeg-v2%d.mp3" % v
        path = c.add(name, "ffmpeg", "2.%d" % v,
                     ("UTF-16 texts, TYER from a month date, TSSE, ID3v1, no picture" if v == 3 else
                      "UTF-8 texts, TDRC '2001-05', TSSE, ID3v1, a back then a front cover both with "
                      "empty description: attach keeps, detach removes the back cover"),
                     attach="added" if v == 3 else "kept")
        args = ["ffmpeg", "-v", "error", "-y", "-i", c.audio]
        if v == 4:
            args += ["-i", c.png, "-i", c.jpeg, "-map", "0:a", "-map", "1", "-map", "2",
                     "-metadata:s:v:0", "comment=Cover (back)", "-metadata:s:v:0", "title=",
                     "-metadata:s:v:1", "comment=Cover (front)", "-metadata:s:v:1", "title="]
        args += ["-c", "copy", "-id3v2_version", str(v), "-write_id3v1", "1", "-write_xing", "0",
                 "-metadata", "title=Żółć \u6771\u4eac", "-metadata", "artist=Bj\u00f6rk",
                 "-metadata", "album=Caf\u00e9", "-metadata", "date=2001-05", "-metadata", "track=5/12",
                 "-metadata", "language=English", "-metadata", "TBPM=128 BPM", "-metadata", "comment=hi",
                 "-metadata", "CATALOG=\u0416-42", path]
        run(args)


def by_hand(c):
    v1 = id3v1(b"Title\0junk\x01\x02", b"Artist\0\xff\xfe", b"Album", b"2001", b"Comment\0\x7fzz", 5, 255)
    plain_v1 = id3v1(b"Plain", b"Only v1", b"", b"1999", b"", 1, 12)

    c.hand("plain-v1only.mp3", "none", "no ID3v2 tag at all, an ID3v1 tag: attach creates one", b"", plain_v1)

    pic22 = b"\0JPG\x04back\0" + TRICKY_PICTURE
    c.hand("hand-v22.mp3", "2.2", "ID3v2.2 frames, a back cover PIC, COM, TYE",
           tag(2, [frame(2, b"TT2", text(1, "Żółć")), frame(2, b"TP1", text(0, "Bj\u00f6rk")),
                   frame(2, b"PIC", pic22), frame(2, b"TAL", text(0, "Album")),
                   frame(2, b"TYE", text(0, "1999")), frame(2, b"COM", comm(b"eng", "", "two-two"))],
               padding=64))

    c.hand("hand-v23-unsync.mp3", "2.3",
           "whole-tag unsynchronisation (header flag): UTF-16 BOMs, a picture with FF 00 / FF E0, a "
           "frame after it, a last frame ending in FF before the padding",
           tag(3, [frame(3, b"TIT2", text(1, "Żółć \u6771\u4eac")),
                   frame(3, b"APIC", apic(0, "other", TRICKY_PICTURE)),
                   frame(3, b"TPE1", text(1, "Bj\u00f6rk")),
                   frame(3, b"PRIV", b"owner@example.org\0\x01\xff\xe2\xff")],
               padding=32, flags=0x80, whole_unsync=True), v1)

    c.hand("hand-v24-unsync.mp3", "2.4",
           "per-frame unsynchronisation with data length indicators and the header flag: a back "
           "cover with FF 00 / FF E0, frames after it, a frame ending in FF",
           tag(4, [frame24_unsynced(b"TIT2", text(1, "Żółć \u6771\u4eac")),
                   frame24_unsynced(b"APIC", apic(4, "back", TRICKY_PICTURE)),
                   frame24_unsynced(b"TPE1", text(3, "Bj\u00f6rk")),
                   frame24_unsynced(b"PRIV", b"owner@example.org\0\x01\xff\xe2\xff"),
                   frame24_unsynced(b"TALB", text(0, "Album"))],
               padding=64, flags=0x80))

    # Frame sizes as plain 32-bit numbers: 200 (0xC8) is no synchsafe number at all, 300 reads
    # as 172 when taken for one.
    c.hand("hand-v24-plainsize.mp3", "2.4",
           "every frame size a plain 32-bit number, two of them 128 or more, as old writers did",
           tag(4, [frame(4, b"TIT2", text(3, "Plain sizes"), plain_size=True),
                   frame(4, b"COMM", comm(b"eng", "long", "c" * (200 - 10)), plain_size=True),
                   frame(4, b"TXXX", text(3, "NOTES", "n" * (300 - 7)), plain_size=True),
                   frame(4, b"TPE1", text(3, "After the long ones"), plain_size=True)],
               padding=20))

    c.hand("hand-v23-duplicates.mp3", "2.3",
           "seven TPE1 and two TALB frames, a TIT2 of only its encoding byte, UTF-16 without BOM, "
           "an unknown XYZ1 frame, COMM languages 'ENG' and 'en\\0'",
           tag(3, [frame(3, b"TIT2", b"\x01")] +
               [frame(3, b"TPE1", text(i % 2, "Artist %d \u00e9" % i)) for i in range(7)] +
               [frame(3, b"TALB", text(0, "First album")), frame(3, b"TALB", text(1, "Second \u00e4lbum")),
                frame(3, b"TIT3", text(1, "No BOM \u00fc", bom=False)),
                frame(3, b"XYZ1", b"\x00\x01unknown\xff"),
                frame(3, b"COMM", comm(b"ENG", "", "upper")), frame(3, b"COMM", comm(b"en\0", "", "short"))],
               padding=10))

    c.hand("hand-v23-flags.mp3", "2.3",
           "frame flags: read-only, grouping with its group byte, both; an unknown frame; ID3v1 "
           "fields with bytes after their zero",
           tag(3, [frame(3, b"TIT2", text(0, "Read only"), status=0x20),
                   frame(3, b"TPE1", b"\x81" + text(0, "Grouped"), fmt=0x20),
                   frame(3, b"TALB", b"\x81" + text(1, "Both \u00e9"), status=0x20, fmt=0x20),
                   frame(3, b"XYZ1", b"raw unknown bytes", status=0x20)],
               padding=16), v1)

    c.hand("hand-v24-flags.mp3", "2.4",
           "frame flags: read-only, grouping with its group byte, both; an unknown frame; "
           "COMM languages 'ENG' and 'Eng'",
           tag(4, [frame(4, b"TIT2", text(3, "Read only"), status=0x10),
                   frame(4, b"TPE1", b"\x81" + text(3, "Grouped"), fmt=0x40),
                   frame(4, b"TALB", b"\x81" + text(3, "Both \u00e9"), status=0x10, fmt=0x40),
                   frame(4, b"XYZ1", b"raw unknown bytes", status=0x10),
                   frame(4, b"COMM", comm(b"ENG", "", "upper")), frame(4, b"COMM", comm(b"Eng", "", "mixed"))],
               padding=16))

    c.hand("hand-v24-dates.mp3", "2.4",
           "dates of every precision and a broken one, TYER/TDAT/TIME in a v2.4 tag",
           tag(4, [frame(4, b"TDRC", text(0, "sometime")), frame(4, b"TDOR", text(0, "2001")),
                   frame(4, b"TDRL", text(3, "2001-05")), frame(4, b"TDEN", text(1, "2001-05-06T07:08:09")),
                   frame(4, b"TYER", text(0, "1999")), frame(4, b"TDAT", text(0, "0605")),
                   frame(4, b"TIME", text(0, "0708"))], padding=0))

    c.hand("hand-v23-dates.mp3", "2.3",
           "TDRC, TDRL and a broken TORY in a v2.3 tag beside TYER/TDAT",
           tag(3, [frame(3, b"TYER", text(0, "1999")), frame(3, b"TDAT", text(0, "0605")),
                   frame(3, b"TDRC", text(0, "2001-05-06T07:08:09")), frame(3, b"TDRL", text(1, "2001-05")),
                   frame(3, b"TORY", text(0, "sometime"))], padding=0))

    # v2.3: size of what follows the size field, two flag bytes, the padding's size.
    frames23 = [frame(3, b"TIT2", text(1, "Extended \u00e9")), frame(3, b"TPE1", text(0, "Header"))]
    c.hand("hand-v23-exthdr.mp3", "2.3", "an extended header (no CRC) and padding",
           tag(3, frames23, padding=200, flags=0x40, ext=(6).to_bytes(4, "big") + b"\0\0" + (200).to_bytes(4, "big")))
    # v2.4: its whole size synchsafe, one flag byte, no flags set.
    c.hand("hand-v24-exthdr.mp3", "2.4", "an extended header and no padding",
           tag(4, [frame(4, b"TIT2", text(3, "Extended \u00e9")), frame(4, b"TPE1", text(3, "Header"))],
               padding=0, flags=0x40, ext=synchsafe(6) + b"\x01\x00"))

    # Hostile or misread tags: a rewrite could only lose audio or frames. Each holds a picture,
    # so that detach too has something to rewrite.
    frames = [frame(3, b"TIT2", text(0, "Hostile")), frame(3, b"APIC", apic(4, "back", TRICKY_PICTURE)),
              frame(3, b"TPE1", text(0, "Artist"))]
    body = b"".join(frames) + b"\0" * 32
    c.hand("hostile-past-padding.mp3", "2.3",
           "the declared tag size runs past its zero padding over 600 bytes of audio",
           tag(3, frames, padding=32, size=len(body) + 600), expect="refuse")
    c.hand("hostile-garbage.mp3", "2.4", "garbage after the last frame inside the tag",
           tag(4, [frame(4, b"TIT2", text(3, "Hostile")), frame(4, b"APIC", apic(4, "back", TRICKY_PICTURE)),
                   b"\x7fgarbage\x01\x02\x03 not a frame"], padding=40),
           expect="refuse")
    c.hand("hostile-frame-overrun.mp3", "2.3", "the last frame's size runs past the end of the tag",
           tag(3, frames + [b"TALB" + (5000).to_bytes(4, "big") + b"\0\0\0Album"]), expect="refuse")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    require_tools()
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        c = Corpus(d, scratch)
        by_mutagen(c)
        by_eyed3(c)
        by_id3lib(c)
        by_kid3(c)
        by_ffmpeg(c)
        by_hand(c)
        c.write_manifest()
    print("make_corpus.py: %d tracks in %s" % (len(c.entries), d))


if __name__ == "__main__":
    main()
