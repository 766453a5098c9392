#!/usr/bin/python3
"""One short track per format the other-format reader takes, tagged by mutagen, for the lookup's
format table (formats_test.cpp).

  make_format_tracks.py DIR [--only flac]    writes the tracks, their pictures and DIR/manifest.json
  make_format_tracks.py DIR --fuzz-seeds CORPUS   also writes the fuzz target's seeds from them

ffmpeg encodes a tenth of a second of silence; mutagen writes artist, album and pictures, each
picture a plain PNG (or JPEG) of its own colour and size. Each manifest entry says what the
lookup must find: artist, album, tag kind, status line, source, the picture file whose bytes
are shown (or none), and every picture the reader lists (type, MIME type, size).
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

try:
    from mutagen.apev2 import APEValue, BINARY
    from mutagen.aiff import AIFF
    from mutagen.asf import ASF, ASFByteArrayAttribute
    from mutagen.flac import FLAC, Picture
    from mutagen.id3 import APIC, TALB, TPE1
    from mutagen.mp4 import MP4, MP4Cover
    from mutagen.oggopus import OggOpus
    from mutagen.oggvorbis import OggVorbis
    from mutagen.wave import WAVE
    from mutagen.wavpack import WavPack
except ImportError:
    sys.exit("make_format_tracks.py: python module mutagen missing (Debian package python3-mutagen); run script/bootstrap")

FRONT, BACK = 3, 4
INCOMPLETE = 'Incompleted tag info. Fill "artist" and "album" fields'


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("make_format_tracks.py: %s failed (%d): %s" % (args[0], done.returncode, done.stderr))


def png(rgb, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def jpeg(out, colour, width, height):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=%s:s=%dx%d" % (colour, width, height),
         "-frames:v", "1", out])
    with open(out, "rb") as f:
        return f.read()


def silence(out, codec, rate=44100, extra=()):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=%d:cl=mono" % rate, "-t", "0.1",
         "-map_metadata", "-1", "-c:a", codec, *extra, out])


def flac_picture(kind, mime, data):
    p = Picture()
    p.type, p.mime, p.data = kind, mime, data
    return p


def wm_picture(kind, mime, data):
    """An ASF WM/Picture value: type, size, MIME type and description as zero-ended UTF-16, data."""
    return (struct.pack("<BI", kind, len(data)) + (mime + "\0").encode("utf-16-le") + "\0".encode("utf-16-le")
            + data)


def vorbis_pictures(pictures):
    return [base64.b64encode(flac_picture(*p).write()).decode("ascii") for p in pictures]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    only = sys.argv[3].split(",") if len(sys.argv) > 3 and sys.argv[2] == "--only" else None
    seeds = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--fuzz-seeds" else None
    if not shutil.which("ffmpeg"):
        sys.exit("make_format_tracks.py: ffmpeg missing (Debian package ffmpeg); run script/bootstrap")
    os.makedirs(out, exist_ok=True)
    manifest = []

    def picture(name, data):
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def entry(name, artist, album, status, source, front=None, pictures=(), kind=3, exit_status=0):
        manifest.append({"track": os.path.join(out, name), "artist": artist, "album": album, "kind": kind,
                         "status": status, "source": source, "front": front, "exit": exit_status,
                         "pictures": [list(p) for p in pictures]})

    def wanted(name):
        return only is None or name in only

    red = jpeg(os.path.join(out, "red.jpg"), "red", 11, 7)
    if wanted("flac"):
        silence(os.path.join(out, "a.flac"), "flac")
        f = FLAC(os.path.join(out, "a.flac"))
        f["artist"], f["album"] = "Flac Artist", "Flac Album"
        f.add_picture(flac_picture(FRONT, "image/jpeg", red))
        f.save()
        entry("a.flac", "Flac Artist", "Flac Album", "Cover inside track (FLAC picture)", 4,
              os.path.join(out, "red.jpg"), [(FRONT, "image/jpeg", len(red))])
    if only is not None:
        return write(out, manifest)

    green = png((0, 200, 0), 12, 7)
    silence(os.path.join(out, "b.ogg"), "libvorbis")
    f = OggVorbis(os.path.join(out, "b.ogg"))
    f["artist"], f["album"] = ["One", "Two"], "Vorbis Album"
    f["metadata_block_picture"] = vorbis_pictures([(FRONT, "image/png", green)])
    f.save()
    entry("b.ogg", "One/Two", "Vorbis Album", "Cover inside track (Ogg Vorbis picture)", 4,
          picture("green.png", green), [(FRONT, "image/png", len(green))])

    blue = png((0, 0, 220), 13, 7)
    silence(os.path.join(out, "c.opus"), "libopus", 48000)
    f = OggOpus(os.path.join(out, "c.opus"))
    f["artist"], f["album"] = "  Opus Artist ", "Opus Album"
    f["metadata_block_picture"] = vorbis_pictures([(FRONT, "image/png", blue)])
    f.save()
    entry("c.opus", "Opus Artist", "Opus Album", "Cover inside track (Opus picture)", 4,
          picture("blue.png", blue), [(FRONT, "image/png", len(blue))])

    # No artist: the album artist stands in.
    yellow = png((230, 230, 0), 14, 7)
    silence(os.path.join(out, "d.m4a"), "aac")
    f = MP4(os.path.join(out, "d.m4a"))
    f["aART"], f["\xa9alb"] = "Band", "Mp4 Album"
    f["covr"] = [MP4Cover(yellow, imageformat=MP4Cover.FORMAT_PNG), MP4Cover(red, imageformat=MP4Cover.FORMAT_JPEG)]
    f.save()
    entry("d.m4a", "Band", "Mp4 Album", "Cover inside track (MP4 covr)", 4, picture("yellow.png", yellow),
          [(-1, "image/png", len(yellow)), (-1, "image/jpeg", len(red))])

    magenta = png((200, 0, 200), 15, 7)
    silence(os.path.join(out, "e.wv"), "wavpack")
    f = WavPack(os.path.join(out, "e.wv"))
    f["Artist"], f["Album"] = "Pack Artist", "Pack Album"
    f["Cover Art (Front)"] = APEValue(b"front.png\0" + magenta, BINARY)
    f.save()
    entry("e.wv", "Pack Artist", "Pack Album", "Cover inside track (WavPack APEv2)", 4,
          picture("magenta.png", magenta), [(FRONT, "image/png", len(magenta))])

    for name, cls, codec, label in (("f.aiff", AIFF, "pcm_s16be", "AIFF"), ("g.wav", WAVE, "pcm_s16le", "WAV")):
        colour = png((0, 190, 190) if label == "AIFF" else (120, 60, 0), 16 if label == "AIFF" else 17, 7)
        silence(os.path.join(out, name), codec)
        f = cls(os.path.join(out, name))
        f.add_tags()
        f.tags.add(TPE1(encoding=3, text=label + " Artist"))
        f.tags.add(TALB(encoding=3, text=label + " Album"))
        f.tags.add(APIC(encoding=3, mime="image/png", type=FRONT, desc="", data=colour))
        f.save()
        entry(name, label + " Artist", label + " Album", "Cover inside track (%s ID3v2)" % label, 4,
              picture(name + ".png", colour), [(FRONT, "image/png", len(colour))])

    # A back cover first: the front one is shown.
    grey, white = png((90, 90, 90), 18, 7), png((250, 250, 250), 19, 7)
    silence(os.path.join(out, "h.flac"), "flac")
    f = FLAC(os.path.join(out, "h.flac"))
    f["artist"], f["album"] = "Sides", "Back First"
    f.add_picture(flac_picture(BACK, "image/png", grey))
    f.add_picture(flac_picture(FRONT, "image/png", white))
    f.save()
    entry("h.flac", "Sides", "Back First", "Cover inside track (FLAC picture)", 4, picture("white.png", white),
          [(BACK, "image/png", len(grey)), (FRONT, "image/png", len(white))])

    # WMA: artist and album from our own reader, the pictures through the other one; a back cover
    # written first. mutagen reads them back in that order; TagLib and ffprobe both list the front
    # one first.
    navy, sky = png((0, 0, 90), 21, 7), png((120, 180, 250), 22, 7)
    silence(os.path.join(out, "m.wma"), "wmav2")
    f = ASF(os.path.join(out, "m.wma"))
    f["Author"], f["WM/AlbumTitle"] = "Wma Artist", "Wma Album"
    f["WM/Picture"] = [ASFByteArrayAttribute(wm_picture(BACK, "image/png", navy)),
                       ASFByteArrayAttribute(wm_picture(FRONT, "image/png", sky))]
    f.save()
    entry("m.wma", "Wma Artist", "Wma Album", "Cover inside track (WMA WM/Picture)", 4, picture("sky.png", sky),
          [(FRONT, "image/png", len(sky)), (BACK, "image/png", len(navy))], kind=2)

    # Artist and album only: the covers folder's picture.
    silence(os.path.join(out, "i.opus"), "libopus", 48000)
    f = OggOpus(os.path.join(out, "i.opus"))
    f["artist"], f["album"] = "Folder Artist", "Folder Album"
    f.save()
    os.makedirs(os.path.join(out, "covers", "Folder Artist"), exist_ok=True)
    covers_file = os.path.join(out, "covers", "Folder Artist", "Folder Artist - Folder Album-front.jpg")
    jpeg(covers_file, "orange", 20, 7)
    entry("i.opus", "Folder Artist", "Folder Album", covers_file, 3, covers_file)

    # Nothing at all; a file that only looks like FLAC by its name; a front cover that is a GIF.
    silence(os.path.join(out, "j.flac"), "flac")
    entry("j.flac", "", "", INCOMPLETE, 0)
    with open(os.path.join(out, "k.flac"), "wb") as f:
        f.write(b"ID3\x03\0\0\0\0\0\0not a stream at all")
    entry("k.flac", "", "", INCOMPLETE, 0, kind=-1)
    gif = b"GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02D\x01\0;"
    silence(os.path.join(out, "l.flac"), "flac")
    f = FLAC(os.path.join(out, "l.flac"))
    f["artist"], f["album"] = "Gif Artist", "Gif Album"
    f.add_picture(flac_picture(FRONT, "image/gif", gif))
    f.save()
    entry("l.flac", "Gif Artist", "Gif Album", "Cover inside track (FLAC picture)", 4, picture("cover.gif", gif),
          [(FRONT, "image/gif", len(gif))], exit_status=2)

    # Other writers than mutagen: kid3-cli (through TagLib) and ffmpeg's own muxers.
    red_path = os.path.join(out, "red.jpg")
    if shutil.which("kid3-cli"):
        for ext, codec, rate, label, kind in ((".flac", "flac", 44100, "FLAC picture", FRONT),
                                              (".opus", "libopus", 48000, "Opus picture", FRONT),
                                              (".m4a", "aac", 44100, "MP4 covr", -1),
                                              (".wv", "wavpack", 44100, "WavPack APEv2", FRONT),
                                              (".aiff", "pcm_s16be", 44100, "AIFF ID3v2", FRONT)):
            name = "kid3" + ext
            silence(os.path.join(out, name), codec, rate)
            run(["kid3-cli", "-c", "set artist 'Kid Artist'", "-c", "set album 'Kid Album'",
                 "-c", "set picture:'%s' ''" % red_path, "-c", "save", os.path.join(out, name)])
            entry(name, "Kid Artist", "Kid Album", "Cover inside track (%s)" % label, 4, red_path,
                  [(kind, "image/jpeg", len(red))])
    # A WAV whose only tag is its INFO list (IART, IPRD), as ffmpeg writes it: the last source.
    name = "info.wav"
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.1",
         "-c:a", "pcm_s16le", "-metadata", "artist=Info Artist", "-metadata", "album=Info Album",
         os.path.join(out, name)])
    entry(name, "Info Artist", "Info Album", "", 0)
    # An ID3v2.3 chunk with an extended header (six bytes, padding counted in it), the artist its
    # last frame: laid out as the standard says, where a reader that miscounts the extended header
    # loses the last frame.
    name = "exthead.wav"
    silence(os.path.join(out, name), "pcm_s16le")
    def frame(fid, text):
        body = b"\x00" + text.encode("latin-1")
        return fid + struct.pack(">IH", len(body), 0) + body
    frames = frame(b"TALB", "Ext Album") + frame(b"TPE1", "Ext Artist")
    ext = struct.pack(">IHI", 6, 0, 10)
    body = ext + frames + bytes(10)  # padding, which the extended header counts
    size = bytes([(len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0)])
    tag = b"ID3\x03\x00\x40" + size + body
    with open(os.path.join(out, name), "r+b") as f:
        data = f.read()
        chunk = b"id3 " + struct.pack("<I", len(tag)) + tag + (b"\0" if len(tag) % 2 else b"")
        data = data[:4] + struct.pack("<I", len(data) - 8 + len(chunk)) + data[8:] + chunk
        f.seek(0)
        f.write(data)
    entry(name, "Ext Artist", "Ext Album", "", 0)
    # Ogg's older COVERART field, a picture alone: the front cover of a track that marks none.
    name = "coverart.ogg"
    silence(os.path.join(out, name), "libvorbis")
    f = OggVorbis(os.path.join(out, name))
    f["artist"], f["album"] = "Old Artist", "Old Album"
    f["coverart"] = base64.b64encode(red).decode("ascii")
    f.save()
    entry(name, "Old Artist", "Old Album", "Cover inside track (Ogg Vorbis picture)", 4, red_path,
          [(-1, "image/jpeg", len(red))])

    name = "ffmpeg.m4a"
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-i", red_path,
         "-map", "0", "-map", "1", "-t", "0.1", "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic",
         "-metadata", "artist=Ffmpeg Artist", "-metadata", "album=Ffmpeg Album", os.path.join(out, name)])
    entry(name, "Ffmpeg Artist", "Ffmpeg Album", "Cover inside track (MP4 covr)", 4, red_path,
          [(-1, "image/jpeg", len(red))])
    write(out, manifest)
    if seeds:
        write_seeds(out, seeds)


# The fuzz target takes the format from its first byte (its index in the reader's list, from 0:
# FLAC, Ogg Vorbis, Ogg FLAC, Opus, MP4, WavPack, Monkey's Audio, Musepack, AIFF, WAV, ASF).
SEEDS = {"flac": ("a.flac", 0), "vorbis": ("b.ogg", 1), "opus": ("c.opus", 3), "mp4": ("d.m4a", 4),
         "wavpack": ("e.wv", 5), "ape": ("e.wv", 6), "aiff": ("f.aiff", 8), "asf": ("m.wma", 10)}


def write_seeds(out, corpus):
    os.makedirs(corpus, exist_ok=True)
    for name, (track, index) in SEEDS.items():
        with open(os.path.join(out, track), "rb") as f:
            data = f.read()
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(bytes([index]) + data)


def write(out, manifest):
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
