#!/usr/bin/python3
"""Writes small seed files for the tag fuzzers: tags written by mutagen, tracks encoded by
ffmpeg and a few hand-made layouts (unsynchronisation, extended headers, ID3v2.2).

Usage: make_fuzz_seeds.py FUZZ_CORPUS_DIR   (creates id3v2_fuzz/, wma_fuzz/, mp3_fuzz/ in it)
"""
import os
import struct
import subprocess
import sys
import tempfile

from mutagen.id3 import (ID3, AENC, APIC, COMM, GEOB, IPLS, OWNE, PCNT, POPM, TALB, TBPM, TCON,
                         TDRC, TIPL, TIT2, TLAN, TPE1, TRCK, TXXX, TYER, USER, USLT, WCOM, WXXX)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def tag(major, body, flags=0):
    return b"ID3" + bytes([major, 0, flags]) + synchsafe(len(body)) + body


def frame(major, fid, content, fmt=0):
    if major == 2:
        return fid + struct.pack(">I", len(content))[1:] + content
    size = struct.pack(">I", len(content)) if major == 3 else synchsafe(len(content))
    return fid + size + bytes([0, fmt]) + content


MPEG = b"\xff\xfb\x90\x44" + bytes(200)


def mutagen_tags(tmp):
    variants = []
    frames = [
        TPE1(encoding=1, text=["Artist A", "Artist B"]), TALB(encoding=3, text="Album \u00e9"),
        TIT2(encoding=2, text="Title"), TRCK(encoding=0, text="3/12"), TCON(encoding=0, text=["Rock", "Pop"]),
        TBPM(encoding=0, text="120"), TLAN(encoding=0, text=["eng"]),
        COMM(encoding=1, lang="eng", desc="d", text="comment"), USLT(encoding=0, lang="eng", desc="", text="la"),
        TXXX(encoding=3, desc="key", text="value"), WXXX(encoding=0, desc="home", url="http://h/"),
        WCOM(url="http://c/"), POPM(email="a@b", rating=200, count=7), PCNT(count=9),
        GEOB(encoding=0, mime="application/x", filename="f.bin", desc="obj", data=b"\x00\xff\xe0"),
        OWNE(encoding=0, price="USD1.00", date="20200102", seller="Shop"),
        USER(encoding=0, lang="eng", text="terms"), AENC(owner="o@x", preview_start=1, preview_length=2, data=b"i"),
        APIC(encoding=1, mime="image/jpeg", type=3, desc="front", data=b"\xff\xd8\xff\xe0\x00\x10JFIF\xff\x00\xff\xd9"),
        APIC(encoding=0, mime="-->", type=4, desc="link", data=b"http://x/c.jpg"),
    ]
    for version, extra in ((3, [TYER(encoding=0, text="1999"), IPLS(encoding=0, people=[["mix", "Bob"]])]),
                           (4, [TDRC(encoding=0, text="2004-05-06T07:08:09"), TIPL(encoding=1, people=[["prod", "Al"]])])):
        path = os.path.join(tmp, "m%d.mp3" % version)
        with open(path, "wb") as f:
            f.write(MPEG)
        t = ID3()
        for fr in frames + extra:
            t.add(fr)
        t.save(path, v2_version=version, padding=lambda info: 16)
        with open(path, "rb") as f:
            variants.append(("mutagen_v2%d" % version, f.read()))
    return variants


def handmade():
    out = []
    body = frame(2, b"TT2", b"\x00T") + frame(2, b"TP1", b"\x01\xff\xfeA\x00") + \
        frame(2, b"TAL", b"\x00Al") + frame(2, b"PIC", b"\x00JPG\x03d\x00\xff\xd8")
    out.append(("v22", tag(2, body) + MPEG))
    plain = frame(3, b"APIC", b"\x00image/jpeg\x00\x03\x00\xff\xe0\xff\x00") + frame(3, b"TALB", b"\x00U")
    stored = plain.replace(b"\xff", b"\xff\x00")
    out.append(("unsync_v23", tag(3, stored, 0x80) + MPEG))
    content = b"\x00image/png\x00\x03\x00\xff\x00\xe0"
    out.append(("frame_unsync_v24", tag(4, frame(4, b"APIC", synchsafe(10) + content, 0x03)[:10] +
                                        synchsafe(10) + content + frame(4, b"TALB", b"\x00B"))))
    ext23 = struct.pack(">I", 10) + b"\x80\x00" + struct.pack(">I", 4) + b"\xde\xad\xbe\xef"
    out.append(("ext_v23", tag(3, ext23 + frame(3, b"TALB", b"\x00E") + bytes(4), 0x40)))
    ext24 = synchsafe(15) + b"\x01\x70\x00\x05" + bytes([0, 0, 0, 1, 2]) + b"\x01\xb6"
    out.append(("ext_v24", tag(4, ext24 + frame(4, b"TDRC", b"\x002001-02-03") + frame(4, b"XYZ1", b"raw"), 0x40)))
    out.append(("v25", tag(5, frame(4, b"TALB", b"\x00x"))))
    return out


def ffmpeg(tmp, name, args):
    path = os.path.join(tmp, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.05:sample_rate=8000"]
                   + args + [path], check=True)
    with open(path, "rb") as f:
        return f.read()


def main():
    root = sys.argv[1]
    dirs = {n: os.path.join(root, n + "_fuzz") for n in ("id3v2", "wma", "mp3")}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in mutagen_tags(tmp) + handmade():
            # Only the tag and a little audio matter to the ID3v2 reader.
            with open(os.path.join(dirs["id3v2"], name), "wb") as f:
                f.write(data[:4096])
        wma = ffmpeg(tmp, "a.wma", ["-ac", "1", "-c:a", "wmav2", "-b:a", "32k", "-metadata", "title=T",
                                    "-metadata", "artist=Ar", "-metadata", "album=Al", "-metadata", "track=7"])
        # The header object is all the reader looks at.
        header_size = struct.unpack("<Q", wma[16:24])[0]
        with open(os.path.join(dirs["wma"], "ffmpeg_wma"), "wb") as f:
            f.write(wma[:header_size + 50])
        mp3 = ffmpeg(tmp, "a.mp3", ["-c:a", "libmp3lame", "-b:a", "8k", "-write_id3v1", "1",
                                    "-metadata", "artist=Ar", "-metadata", "album=Al", "-metadata", "genre=Rock"])
        with open(os.path.join(dirs["mp3"], "ffmpeg_mp3"), "wb") as f:
            f.write(mp3)
        v1 = b"TAG" + b"Title".ljust(30) + b"Artist".ljust(30, b"\x00") + b"Album".ljust(30) + b"1999" + \
            b"comment".ljust(29, b"\x00") + b"\x05\x11"
        with open(os.path.join(dirs["mp3"], "v1_only"), "wb") as f:
            f.write(b"\x00\xff\xf3\x40\xc4" + bytes(100) + v1)


if __name__ == "__main__":
    main()
