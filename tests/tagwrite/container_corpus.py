#!/usr/bin/python3
"""FLAC, Ogg Vorbis, Opus and M4A tracks written by independent tools, for the container attach
and detach test, and what an independent reader (mutagen) and our own byte-level walk see in one.

  container_corpus.py make DIR      writes the tracks listed in DIR/tracks.txt, and DIR/cover.jpg
  container_corpus.py report FILE   prints JSON:
      tags       every text field as mutagen reads it, in order (pictures apart)
      pictures   every picture: type, MIME type, description, SHA-1 of its bytes
      audio_md5  ffmpeg's MD5 of the decoded audio
      structure  the container's parts that must survive byte for byte, in order: FLAC blocks but
                 PICTURE and PADDING; the Ogg stream's packets but the comment, its raw fields
                 but pictures, its vendor and what follows the fields, and the audio pages; MP4
                 leaf atoms but covr, free and the chunk offset tables
      chunks     MP4: the first bytes of every chunk the offset tables point at
      sound      the container's own checks hold (Ogg: every page's checksum, page numbers in order)
"""
import base64
import hashlib
import json
import os
import struct
import subprocess
import sys

import mutagen
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis


def sha1(b):
    return hashlib.sha1(b).hexdigest()


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ffmpeg(*args):
    run("ffmpeg", "-v", "error", "-y", *args)


def sine(seconds=2):
    return ["-f", "lavfi", "-i", "sine=frequency=440:duration=%d" % seconds]


def flac_picture(path, ptype, desc):
    p = Picture()
    p.type = ptype
    p.mime = "image/png" if path.endswith(".png") else "image/jpeg"
    p.desc = desc
    p.data = open(path, "rb").read()
    return p


ODD_FIELDS = [("TITLE", "Żółć \u6771\u4eac"), ("artist", "Bj\u00f6rk"), ("Album", "Caf\u00e9"),
              ("CoMmEnT", "odd case"), ("TRACKNUMBER", "3"), ("GENRE", "Ambient"), ("GENRE", "Drone")]


def make(d):
    tracks = []
    cover, back = d + "/cover.jpg", d + "/back.png"
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x320:duration=1", "-frames:v", "1", cover)
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-frames:v", "1", back)
    wav = d + "/src.wav"
    ffmpeg(*sine(), "-ac", "2", wav)

    # FLAC
    plain = d + "/ffmpeg.flac"
    ffmpeg("-i", wav, "-metadata", "title=From ffmpeg", "-metadata", "artist=Someone", plain)
    tracks.append(plain)
    for name, extra in (("metaflac_longpad.flac", ["--add-padding=200000"]), ("metaflac_nopad.flac", None)):
        path = d + "/" + name
        run("flac", "-s", "-f", "-o", path, wav)
        run("metaflac", "--remove-all", "--dont-use-padding", path)
        run("metaflac", *["--set-tag=%s=%s" % f for f in ODD_FIELDS], path)
        run("metaflac", "--import-picture-from=4|image/png|back side||" + back, path)
        run("metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding", path)
        if extra:
            run("metaflac", *extra, path)
        tracks.append(path)
    path = d + "/metaflac_front.flac"
    run("flac", "-s", "-f", "-o", path, wav)
    run("metaflac", "--import-picture-from=3|image/jpeg|||" + cover, path)
    tracks.append(path)
    path = d + "/mutagen.flac"
    run("flac", "-s", "-f", "-o", path, wav)
    f = FLAC(path)
    f.clear()
    for k, v in ODD_FIELDS:
        f.tags.append((k, v))
    f.add_picture(flac_picture(back, 4, "back"))
    f.add_picture(flac_picture(cover, 3, "described front"))
    f.save(padding=lambda info: 0)
    tracks.append(path)
    path = d + "/kid3.flac"
    run("flac", "-s", "-f", "-o", path, wav)
    run("kid3-cli", "-c", "set title 'Kid Three'", "-c", "set artist 'K3'", "-c", "set comment 'by kid3'", path)
    tracks.append(path)

    # Ogg Vorbis
    path = d + "/ffmpeg.ogg"
    ffmpeg("-i", wav, "-c:a", "libvorbis", "-metadata", "title=From ffmpeg", "-metadata", "ARTIST=Someone", path)
    tracks.append(path)
    path = d + "/vorbiscomment.ogg"
    run("oggenc", "-Q", "-o", path, wav)
    run("vorbiscomment", "-w", *sum((["-t", "%s=%s" % f] for f in ODD_FIELDS), []), path)
    tracks.append(path)
    path = d + "/mutagen_big.ogg"
    run("oggenc", "-Q", "-o", path, wav)
    f = OggVorbis(path)
    for k, v in ODD_FIELDS:
        f.tags.append((k, v))
    f.tags.append(("DESCRIPTION", "long " * 30000))  # a comment over several pages
    f.tags.append(("METADATA_BLOCK_PICTURE", base64.b64encode(flac_picture(back, 4, "back").write()).decode()))
    f.save()
    tracks.append(path)

    # Opus
    path = d + "/opusenc.opus"
    run("opusenc", "--quiet", "--padding", "777", "--artist", "Op Artist", "--title", "Op Title",
        "--comment", "MixedCase=kept", "--picture", "4||back||" + back, wav, path)
    tracks.append(path)
    path = d + "/opusenc_front.opus"
    run("opusenc", "--quiet", "--artist", "Op", "--picture", cover, wav, path)
    tracks.append(path)
    path = d + "/ffmpeg.opus"
    ffmpeg("-i", wav, "-c:a", "libopus", "-metadata", "title=From ffmpeg", path)
    tracks.append(path)
    path = d + "/mutagen.opus"
    ffmpeg("-i", wav, "-c:a", "libopus", path)
    f = OggOpus(path)
    for k, v in ODD_FIELDS:
        f.tags.append((k, v))
    f.save()
    tracks.append(path)

    # M4A
    tail, fast = d + "/ffmpeg_tail.m4a", d + "/ffmpeg_faststart.m4a"
    ffmpeg("-i", wav, "-c:a", "aac", "-b:a", "96k", "-metadata", "title=From ffmpeg", tail)
    ffmpeg("-i", wav, "-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart", "-metadata", "title=Fast", fast)
    tracks += [tail, fast]
    path = d + "/atomicparsley.m4a"
    run("cp", fast, path)
    run("AtomicParsley", path, "--artist", "AP Artist", "--album", "AP Album", "--overWrite")
    tracks.append(path)
    path = d + "/atomicparsley_art.m4a"
    run("cp", fast, path)
    run("AtomicParsley", path, "--artist", "AP", "--artwork", back, "--overWrite")
    tracks.append(path)
    path = d + "/mutagen.m4a"
    run("cp", tail, path)
    f = MP4(path)
    f["\xa9ART"] = ["Mu Artist"]
    f["\xa9alb"] = ["Mu Album"]
    f["trkn"] = [(3, 9)]
    f.save(padding=lambda info: 0)
    tracks.append(path)
    path = d + "/kid3.m4a"
    run("cp", fast, path)
    run("kid3-cli", "-c", "set title 'Kid Three'", "-c", "set artist 'K3'", path)
    tracks.append(path)
    os.remove(wav)
    with open(d + "/tracks.txt", "w") as out:
        out.write("\n".join(os.path.basename(t) for t in tracks) + "\n")


# ---------------------------------------------------------------- report

def flac_structure(data):
    at = 0
    if data[:3] == b"ID3":
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        at = 10 + size
    assert data[at:at + 4] == b"fLaC"
    at += 4
    parts = []
    while True:
        header = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "big")
        kind = header & 0x7F
        if kind not in (1, 6):
            parts.append([kind, sha1(data[at + 4:at + 4 + length])])
        at += 4 + length
        if header & 0x80:
            break
    parts.append(["frames", sha1(data[at:])])
    return parts, True


def ogg_pages(data):
    at = 0
    while at < len(data):
        assert data[at:at + 4] == b"OggS", at
        count = data[at + 26]
        lacing = data[at + 27:at + 27 + count]
        body = sum(lacing)
        page = data[at:at + 27 + count + body]
        yield page
        at += len(page)


def ogg_crc(page):
    crc = 0
    for c in page[:22] + b"\0\0\0\0" + page[26:]:
        crc ^= c << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def ogg_structure(data):
    packets, packet, sound, audio_pages = [], b"", True, []
    expected = {}
    for page in ogg_pages(data):
        serial, seq = struct.unpack("<II", page[14:22])
        granule = struct.unpack("<q", page[6:14])[0]
        sound &= seq == expected.get(serial, 0) and struct.unpack("<I", page[22:26])[0] == ogg_crc(page)
        expected[serial] = seq + 1
        count = page[26]
        lacing = page[27:27 + count]
        at = 27 + count
        for n in lacing:
            packet += page[at:at + n]
            at += n
            if n < 255:
                packets.append(packet)
                packet = b""
        if len(packets) >= 3 and granule not in (0, -1):
            audio_pages.append(sha1(page[5:14] + page[26:]))  # flags, granule, lacing, body
    comment = packets[1]
    prefix = 8 if comment[:8] == b"OpusTags" else 7
    at = prefix
    vendor = int.from_bytes(comment[at:at + 4], "little")
    head = comment[:at + 4 + vendor]
    at += 4 + vendor
    count = int.from_bytes(comment[at:at + 4], "little")
    at += 4
    fields = []
    for _ in range(count):
        n = int.from_bytes(comment[at:at + 4], "little")
        field = comment[at + 4:at + 4 + n]
        at += 4 + n
        name = field.split(b"=", 1)[0].upper()
        if name not in (b"METADATA_BLOCK_PICTURE", b"COVERART"):
            fields.append(field.decode("utf-8", "replace") if len(field) < 200 else sha1(field))
    others = [sha1(p) for i, p in enumerate(packets) if i != 1]
    return [["head", sha1(head)], ["fields", fields], ["tail", comment[at:].hex()], ["packets", others],
            ["audio_pages", sha1("".join(audio_pages).encode())]], sound


CONTAINERS = {b"moov": 0, b"trak": 0, b"mdia": 0, b"minf": 0, b"stbl": 0, b"udta": 0, b"meta": 4, b"ilst": 0,
              b"edts": 0, b"dinf": 0}


def mp4_atoms(data, start, end, path, out):
    at = start
    while at + 8 <= end:
        size, name = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        full = path + "/" + name.decode("latin-1")
        out.append((full, at, header, size))
        if name in CONTAINERS:
            mp4_atoms(data, at + header + CONTAINERS[name], at + size, full, out)
        at += size


def mp4_structure(data):
    atoms = []
    mp4_atoms(data, 0, len(data), "", atoms)
    parts, chunks = [], []
    for path, at, header, size in atoms:
        name = path.rsplit("/", 1)[1]
        body = data[at + header:at + size]
        if name in ("stco", "co64"):
            count = struct.unpack(">I", body[4:8])[0]
            width = 8 if name == "co64" else 4
            for i in range(count):
                offset = int.from_bytes(body[8 + i * width:8 + (i + 1) * width], "big")
                chunks.append(sha1(data[offset:offset + 64]))
            continue
        if "/covr" in path or name == "free" or name == "mdat":
            continue
        parts.append([path, "" if name.encode("latin-1") in CONTAINERS else sha1(body)])
    mdat = [sha1(data[at + header:at + size]) for path, at, header, size in atoms if path == "/mdat"]
    parts.append(["mdat", mdat])
    return parts, chunks


def report(path):
    data = open(path, "rb").read()
    f = mutagen.File(path)
    tags, pictures = [], []
    chunks, sound = [], True
    if isinstance(f, FLAC):
        structure, sound = flac_structure(data)
        pics = f.pictures
    elif isinstance(f, MP4):
        structure, chunks = mp4_structure(data)
        pics = []
        for c in (f.tags or {}).get("covr", []):
            pictures.append({"type": -1, "mime": "image/png" if c.imageformat == MP4Cover.FORMAT_PNG else "image/jpeg",
                             "desc": "", "sha1": sha1(bytes(c))})
    else:
        structure, sound = ogg_structure(data)
        pics = []
        for k, v in f.tags:
            if k.upper() == "METADATA_BLOCK_PICTURE":
                pics.append(Picture(base64.b64decode(v)))
    for p in pics:
        pictures.append({"type": int(p.type), "mime": p.mime, "desc": p.desc, "sha1": sha1(p.data)})
    if f.tags is not None:
        for k, v in (f.tags.items() if isinstance(f, MP4) else f.tags):
            if k == "covr" or k.upper() == "METADATA_BLOCK_PICTURE":
                continue
            tags.append([k, str(v)])
    md5 = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"], check=True,
                         capture_output=True, text=True).stdout.strip()
    print(json.dumps({"tags": tags, "pictures": pictures, "audio_md5": md5, "structure": structure,
                      "chunks": chunks, "sound": bool(sound)}, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        report(sys.argv[2])
