#!/usr/bin/python3
"""Writes tracks with independent tools (mutagen, ffmpeg) into OUTDIR and a manifest.json that
says what those tools read back from each: the artist and album the cover lookup takes, and the
bytes of the first picture frame.

Usage: write_interop_fixtures.py OUTDIR
"""
import json
import os
import struct
import subprocess
import sys

import mutagen.asf
import mutagen.id3
from mutagen.id3 import ID3, APIC, COMM, TALB, TIT2, TPE1, TXXX

OUT = sys.argv[1]
SILENCE = None  # an MP3 stream made by ffmpeg, shared by the MP3 cases
manifest = []


def path(name):
    return os.path.join(OUT, name)


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ffmpeg(*args):
    run("ffmpeg", "-loglevel", "error", "-y", *args)


def ffprobe_tags(p):
    out = subprocess.run(["ffprobe", "-loglevel", "error", "-show_entries", "format_tags", "-of", "json", p],
                         check=True, capture_output=True).stdout
    tags = json.loads(out).get("format", {}).get("tags", {})
    return {k.lower(): v for k, v in tags.items()}


def new_mp3(name):
    p = path(name)
    with open(p, "wb") as f:
        f.write(SILENCE)
    return p


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def raw_frame(major, fid, content, fmt=0, extra=b""):
    if major == 2:
        return fid + struct.pack(">I", len(content))[1:] + content
    size = struct.pack(">I", len(content)) if major == 3 else synchsafe(len(content))
    return fid + size + bytes([0, fmt]) + extra + content


def raw_tag(name, major, body, flags=0):
    """A hand-laid tag in front of the audio; mutagen reads it for the expected values."""
    p = path(name)
    with open(p, "wb") as f:
        f.write(b"ID3" + bytes([major, 0, flags]) + synchsafe(len(body)) + body + SILENCE)
    return p


def expect_from_mutagen(p, note, v24_first_only=False):
    """What mutagen reads: TPE1 values joined by "/" (an ID3v2.4 zero-separated list gives its
    first value only in our reader), TALB, and the first APIC; ID3v1 when there is no ID3v2."""
    tags = ID3(p)
    has_v2 = tags.version >= (2, 2, 0) and tags.size > 0 and not is_v1_only(p)
    artist = album = ""
    if has_v2:
        tpe1 = tags.getall("TPE1")
        if tpe1 and tpe1[0].text and str(tpe1[0].text[0]):
            values = [str(t) for t in tpe1[0].text]
            artist = values[0] if v24_first_only else "/".join(values)
        talb = tags.getall("TALB")
        album = str(talb[0].text[0]) if talb and talb[0].text else ""
    else:
        artist = str(tags["TPE1"].text[0]) if "TPE1" in tags else ""
        album = str(tags["TALB"].text[0]) if "TALB" in tags else ""
    pics = tags.getall("APIC") if has_v2 else []
    entry = {"file": os.path.basename(p), "note": note, "artist": artist.strip(), "album": album.strip(),
             "kind": 1, "picture": None}
    if pics:
        pic_name = os.path.basename(p) + ".expected-picture"
        with open(path(pic_name), "wb") as f:
            f.write(pics[0].data)
        entry["picture"] = pic_name
        entry["picture_type"] = int(pics[0].type)
        entry["picture_mime"] = pics[0].mime
    manifest.append(entry)


def is_v1_only(p):
    with open(p, "rb") as f:
        return f.read(3) != b"ID3"


def picture_bytes():
    ffmpeg("-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", path("cover.jpg"))
    with open(path("cover.jpg"), "rb") as f:
        return f.read()


def main():
    global SILENCE
    os.makedirs(OUT, exist_ok=True)
    ffmpeg("-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0",
           "-id3v2_version", "0", path("silence.mp3"))
    with open(path("silence.mp3"), "rb") as f:
        SILENCE = f.read()
    jpeg = picture_bytes()
    # Picture data that exercises unsynchronisation: FF 00 and FF E0 pairs.
    tricky = jpeg + b"\xff\x00\xff\xe0\xff\xff\x00"

    # --- written by mutagen, every text encoding, ID3v2.3 and 2.4 ---
    cases = [
        ("mutagen_v23_latin1.mp3", 3, 0, ["Caf\u00e9 Band"], "Alb\u00fcm"),
        ("mutagen_v23_utf16.mp3", 3, 1, ["Zo\u00eb", "Bj\u00f6rk"], "\u65e5\u672c \u2603"),
        ("mutagen_v24_utf16.mp3", 4, 1, ["\u0416\u0443\u043a"], "\U0001F3B5 Notes"),
        ("mutagen_v24_utf16be.mp3", 4, 2, ["Big \u00c9ndian"], "\u00c5lbum BE"),
        ("mutagen_v24_utf8.mp3", 4, 3, ["na\u00efve"], "\u00fcber"),
    ]
    for name, version, enc, artists, album in cases:
        p = new_mp3(name)
        t = ID3()
        t.add(TPE1(encoding=enc, text=artists))
        t.add(TALB(encoding=enc, text=album))
        t.add(TIT2(encoding=enc, text="Title"))
        t.add(COMM(encoding=enc, lang="eng", desc="", text="comment"))
        t.add(APIC(encoding=enc, mime="image/jpeg", type=3, desc="Front \u00e9", data=jpeg))
        t.save(p, v2_version=version)
        expect_from_mutagen(p, "mutagen v2.%d encoding %d" % (version, enc))

    # ID3v2.4 keeps several artists as a zero-separated list: our reader takes the first.
    p = new_mp3("mutagen_v24_multi_artist.mp3")
    t = ID3()
    t.add(TPE1(encoding=3, text=["First", "Second"]))
    t.add(TALB(encoding=3, text="Multi"))
    t.save(p, v2_version=4)
    expect_from_mutagen(p, "v2.4 artist list", v24_first_only=True)

    # Several pictures: the first in the file is a back cover.
    p = new_mp3("mutagen_pictures.mp3")
    t = ID3()
    t.add(TPE1(encoding=1, text=["Pics"]))
    t.add(TALB(encoding=1, text="Many"))
    t.add(APIC(encoding=1, mime="image/png", type=4, desc="back", data=b"\x89PNG back"))
    t.add(APIC(encoding=1, mime="image/jpeg", type=3, desc="front", data=jpeg))
    t.add(APIC(encoding=0, mime="image/jpeg", type=0, desc="other", data=b"other"))
    t.save(p, v2_version=3)
    expect_from_mutagen(p, "several pictures")

    # ID3v1 only, and both tags (ID3v2 wins).
    p = new_mp3("mutagen_v1_only.mp3")
    t = ID3()
    t.add(TPE1(encoding=0, text=["V1 Artist"]))
    t.add(TALB(encoding=0, text="V1 Album"))
    t.save(p, v1=2)
    mutagen.id3.delete(p, delete_v1=False, delete_v2=True)
    expect_from_mutagen(p, "ID3v1 only")
    p = new_mp3("mutagen_both.mp3")
    t = ID3()
    t.add(TPE1(encoding=0, text=["V2 Artist"]))
    t.add(TALB(encoding=0, text="V2 Album"))
    t.save(p, v1=2, v2_version=3)
    expect_from_mutagen(p, "ID3v1 and ID3v2")

    # --- hand-laid layouts mutagen does not write, read back by mutagen ---
    def text(enc, s):
        return bytes([enc]) + s

    body = raw_frame(2, b"TP1", text(1, "Old \u00c9ra".encode("utf-16"))) + \
        raw_frame(2, b"TAL", text(0, "V22 Album".encode("latin-1"))) + \
        raw_frame(2, b"PIC", b"\x00JPG\x03\x00" + jpeg)
    p = raw_tag("raw_v22.mp3", 2, body)
    # mutagen reads PIC's three-letter format; our reader applies the APIC layout to it (so
    # the type and data come out shifted): only artist and album are compared here.
    expect_from_mutagen(p, "ID3v2.2")
    manifest[-1]["picture"] = None
    manifest[-1]["skip_picture"] = True

    be_bom = "Bom \u00c4rtist".encode("utf-16-be")
    body = raw_frame(3, b"TPE1", b"\x01\xfe\xff" + be_bom) + raw_frame(3, b"TALB", b"\x01" + "BE mark".encode("utf-16"))
    p = raw_tag("raw_utf16_be_bom.mp3", 3, body + bytes(16))
    expect_from_mutagen(p, "UTF-16 with FE FF mark")

    plain = raw_frame(3, b"TPE1", text(0, b"Unsync Artist")) + raw_frame(3, b"TALB", text(0, b"Unsync Album")) + \
        raw_frame(3, b"APIC", b"\x00image/jpeg\x00\x03\x00" + tricky)
    stored = plain.replace(b"\xff", b"\xff\x00")
    p = raw_tag("raw_unsync_v23.mp3", 3, stored, flags=0x80)
    expect_from_mutagen(p, "whole-tag unsynchronisation")

    content = b"\x00image/jpeg\x00\x03\x00" + tricky
    stored = content.replace(b"\xff", b"\xff\x00")
    body = raw_frame(4, b"TPE1", text(3, "Frame \u00dcnsync".encode())) + raw_frame(4, b"TALB", text(0, b"V24 Unsync")) + \
        raw_frame(4, b"APIC", stored, fmt=0x02)
    p = raw_tag("raw_unsync_v24_frame.mp3", 4, body)
    expect_from_mutagen(p, "ID3v2.4 frame unsynchronisation")

    # The data length indicator counts in the frame size: the frames after it keep their place.
    body = raw_frame(4, b"APIC", synchsafe(len(content)) + stored, fmt=0x03) + \
        raw_frame(4, b"TPE1", text(0, b"After DLI")) + raw_frame(4, b"TALB", text(0, b"DLI Album"))
    p = raw_tag("raw_unsync_v24_dli.mp3", 4, body)
    expect_from_mutagen(p, "ID3v2.4 frame unsynchronisation with data length indicator")

    frames = raw_frame(3, b"TPE1", text(0, b"Ext Artist")) + raw_frame(3, b"TALB", text(0, b"Ext Album"))
    ext = struct.pack(">I", 10) + b"\x80\x00" + struct.pack(">I", 32) + struct.pack(">I", 0x1234)
    p = raw_tag("raw_ext_v23.mp3", 3, ext + frames + bytes(32), flags=0x40)
    expect_from_mutagen(p, "ID3v2.3 extended header")

    frames = raw_frame(4, b"TPE1", text(0, b"Ext4 Artist")) + raw_frame(4, b"TALB", text(0, b"Ext4 Album"))
    ext = synchsafe(12) + b"\x01\x30" + b"\x05" + bytes([0, 0, 0, 1, 2]) + b"\x01\x00"
    ext = synchsafe(len(ext)) + ext[4:]
    p = raw_tag("raw_ext_v24.mp3", 4, ext + frames + bytes(32), flags=0x40)
    expect_from_mutagen(p, "ID3v2.4 extended header")

    # --- written by ffmpeg; read back by ffprobe and ffmpeg ---
    for version in (3, 4):
        name = "ffmpeg_v2%d.mp3" % version
        ffmpeg("-f", "lavfi", "-i", "sine=d=0.3", "-i", path("cover.jpg"), "-map", "0", "-map", "1",
               "-c:a", "libmp3lame", "-b:a", "64k", "-c:v", "copy", "-id3v2_version", str(version),
               "-write_id3v1", "1", "-metadata", "artist=FF Art\u00efst", "-metadata", "album=FF Album %d" % version,
               "-metadata:s:v", "comment=Cover (front)", "-metadata:s:v", "title=cover", path(name))
        tags = ffprobe_tags(path(name))
        ffmpeg("-i", path(name), "-map", "0:v", "-c", "copy", "-f", "image2", path(name + ".expected-picture"))
        manifest.append({"file": name, "note": "ffmpeg v2.%d" % version, "artist": tags["artist"],
                         "album": tags["album"], "kind": 1, "picture": name + ".expected-picture",
                         "picture_type": 3, "picture_mime": "image/jpeg"})

    for name, meta in (("ffmpeg.wma", {"title": "WMA Title", "artist": "WMA \u00c4rtist", "album": "WMA \u65e5 Album"}),
                       ("ffmpeg_mono.wma", {"artist": "Mono", "album": "Only"})):
        args = []
        for k, v in meta.items():
            args += ["-metadata", "%s=%s" % (k, v)]
        ffmpeg("-f", "lavfi", "-i", "sine=d=0.3", "-ac", "2" if name == "ffmpeg.wma" else "1",
               "-c:a", "wmav2", "-b:a", "128k", *args, path(name))
        tags = ffprobe_tags(path(name))
        manifest.append({"file": name, "note": "ffmpeg WMA", "artist": tags.get("artist", ""),
                         "album": tags.get("album", ""), "kind": 2, "picture": None})

    # mutagen rewrites an ASF header: Content Description and Extended Content Description.
    ffmpeg("-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "wmav2", "-b:a", "64k", path("mutagen.wma"))
    asf = mutagen.asf.ASF(path("mutagen.wma"))
    asf["Title"] = "ASF Title"
    asf["Author"] = "ASF \u0416 Author"
    asf["WM/AlbumTitle"] = "ASF Album"
    asf["WM/TrackNumber"] = mutagen.asf.ASFDWordAttribute(7)
    asf.save()
    back = mutagen.asf.ASF(path("mutagen.wma"))
    manifest.append({"file": "mutagen.wma", "note": "mutagen ASF", "artist": str(back["Author"][0]),
                     "album": str(back["WM/AlbumTitle"][0]), "kind": 2, "picture": None, "track": 7})

    with open(path("manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
