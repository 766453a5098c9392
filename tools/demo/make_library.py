#!/usr/bin/env python3
"""Writes a small music library whose every track finds its cover in another place, with covers
of distinct colours, and a manifest that says what each track should show.

Usage: make_library.py --out DIR [--broken] [--formats | --format KEY ...]
  DIR/library/...      the tracks (MP3 with ID3v2 tags made by mutagen, one WMA made by ffmpeg)
  DIR/covers/...       the covers folder (CoversDir) with the covers found there
  DIR/site/...         the pictures the cover site serves, and site-routes.json naming them
  DIR/manifest.tsv     one line per track: key, path, artist, album, colour (#RRGGBB, or
                       "default" for the plug-in's default picture, "keep" for the one before),
                       where the cover comes from
--broken adds two tracks whose tag holds a picture that cannot be shown (PNG bytes, a cut JPEG).
--formats adds a track of each other format with its cover inside (FLAC, M4A, Opus, Ogg Vorbis,
WavPack), an Opus track whose cover is in the covers folder, and a file of a type no reader takes
whose artist and album only the player knows: DIR/file-info.tsv says them as the stand-in host
reads them (script/host --file-info), naming the track by its Linux path. --format KEY (flac,
m4a, ...) adds only that one of them.
Needs ffmpeg, ImageMagick's convert and the mutagen module.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

try:
    import base64
    from mutagen.apev2 import APEValue, BINARY
    from mutagen.flac import FLAC, Picture
    from mutagen.id3 import APIC, ID3, TALB, TIT2, TPE1
    from mutagen.mp4 import MP4, MP4Cover
    from mutagen.oggopus import OggOpus
    from mutagen.oggvorbis import OggVorbis
    from mutagen.wavpack import WavPack
except ImportError:
    sys.exit("make_library.py: the mutagen module is missing (apt-get install python3-mutagen)")

# Far apart from each other, from black, and from the default picture's amber label.
COLOURS = {
    "tag": "#D02020",
    "folder": "#20A040",
    "covers-front": "#2040D0",
    "covers-sideless": "#C020C0",
    "two-sides-front": "#20C0C0",
    "two-sides-back": "#F080A0",
    "wma": "#90E020",
    "download": "#7030B0",
    "png-in-tag": "#E0B020",
    "flac": "#E06000",
    "m4a": "#008080",
    "opus": "#FFFF40",
    "vorbis": "#8080FF",
    "wavpack": "#603010",
    "opus-covers": "#40E0A0",
    "player-info": "#808000",
}

# key, file under library/, artist, album, colour key (or default/keep), where the cover is
TRACKS = [
    ("tag", "Ruby Lane/Red Letters/01 Tagged.mp3", "Ruby Lane", "Red Letters", "tag", "front cover in the ID3v2 tag"),
    ("folder", "Green Fields/Folder Songs/01 Beside.mp3", "Green Fields", "Folder Songs", "folder",
     "folder.jpg beside the track"),
    ("covers-front", "Blue Harbour - Deep Water.mp3", "Blue Harbour", "Deep Water", "covers-front",
     "covers folder, front name"),
    ("covers-sideless", "Magenta Sky - No Side.mp3", "Magenta Sky", "No Side", "covers-sideless",
     "covers folder, side-less name"),
    ("two-sides", "Cyan Twins - Two Sides.mp3", "Cyan Twins", "Two Sides", "two-sides-front",
     "covers folder, front and back"),
    ("wma", "Lime Radio - Windows Media.wma", "Lime Radio", "Windows Media", "wma", "covers folder, for a WMA track"),
    ("download", "Purple Static - From The Net.mp3", "Purple Static", "From The Net", "download",
     "downloaded from a cover site"),
    ("blacklisted", "Unknown Artist - Lost Album.mp3", "Unknown Artist", "Lost Album", "default",
     "on no site: blacklisted"),
    ("incomplete", "Half Tagged.mp3", "Half Tagged", "", "default", "incomplete tags"),
]
BROKEN = [
    ("png-in-tag", "Broken Picture/PNG Inside.mp3", "Broken Picture", "PNG Inside", "png-in-tag",
     "a PNG front cover in the tag"),
    ("cut-jpeg-in-tag", "Broken Picture/Cut Short.mp3", "Broken Picture", "Cut Short", "keep",
     "a cut JPEG in the tag: not shown"),
]

# The other formats: key, file, artist, album, where the cover is. Their covers sit inside the
# track, but for the two last.
FORMATS = [
    ("flac", "Orange Grove - Lossless.flac", "Orange Grove", "Lossless", "FLAC picture"),
    ("m4a", "Teal Tide - Apple Lossy.m4a", "Teal Tide", "Apple Lossy", "MP4 covr"),
    ("opus", "Yellow Sun - Speech Codec.opus", "Yellow Sun", "Speech Codec", "Opus picture"),
    ("vorbis", "Lavender - Open Vorbis.ogg", "Lavender", "Open Vorbis", "Ogg Vorbis picture"),
    ("wavpack", "Brown Earth - Packed Waves.wv", "Brown Earth", "Packed Waves", "WavPack APEv2"),
    ("opus-covers", "Mint Leaf - No Picture Inside.opus", "Mint Leaf", "No Picture Inside",
     "covers folder, for an Opus track"),
    ("player-info", "Olive Tracker - Module Days.mod", "Olive Tracker", "Module Days",
     "covers folder, artist and album from the player"),
]
FORMAT_CODECS = {".flac": ("flac", 44100), ".m4a": ("aac", 44100), ".opus": ("libopus", 48000),
                 ".ogg": ("libvorbis", 44100), ".wv": ("wavpack", 44100)}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def font():
    try:
        fonts = subprocess.run(["convert", "-list", "font"], capture_output=True, text=True).stdout
    except OSError:
        return None
    for name in ("DejaVu-Sans-Bold", "DejaVu-Sans", "Liberation-Sans-Bold"):
        if "Font: " + name + "\n" in fonts:
            return name
    return None


def cover(path, colour, label, fmt="jpg"):
    args = ["convert", "-size", "300x300", "xc:" + colour]
    face = font()
    if face:
        # The label sits low, away from the middle that the tests look at.
        args += ["-font", face, "-pointsize", "24", "-fill", "white", "-gravity", "south",
                 "-annotate", "+0+14", label]
    run(*args, "-quality", "92", fmt + ":" + path)


def cover_file(covers, artist, album, side):
    folder = os.path.join(covers, artist)
    os.makedirs(folder, exist_ok=True)
    suffix = "-" + side if side else ""
    return os.path.join(folder, "%s - %s%s.jpg" % (artist, album, suffix))


def format_track(path, key, artist, album, picture):
    """Writes a second of silence in the format of the name's extension, tagged by mutagen."""
    ext = os.path.splitext(path)[1]
    if ext == ".mod":
        # No reader of ours takes it: bytes of no format, no tags.
        with open(path, "wb") as f:
            f.write(b"Olive Tracker module, not a stream any reader knows\0" * 64)
        return
    codec, rate = FORMAT_CODECS[ext]
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-t", "1", "-i",
        "anullsrc=r=%d:cl=mono" % rate, "-map_metadata", "-1", "-c:a", codec, path)
    flac_picture = None
    if picture:
        flac_picture = Picture()
        flac_picture.type, flac_picture.mime, flac_picture.data = 3, "image/jpeg", picture
    if ext == ".flac":
        f = FLAC(path)
        f["artist"], f["album"] = artist, album
        f.add_picture(flac_picture)
    elif ext == ".m4a":
        f = MP4(path)
        f["\xa9ART"], f["\xa9alb"] = artist, album
        f["covr"] = [MP4Cover(picture, imageformat=MP4Cover.FORMAT_JPEG)]
    elif ext in (".opus", ".ogg"):
        f = OggOpus(path) if ext == ".opus" else OggVorbis(path)
        f["artist"], f["album"] = artist, album
        if flac_picture:
            f["metadata_block_picture"] = [base64.b64encode(flac_picture.write()).decode("ascii")]
    else:
        f = WavPack(path)
        f["Artist"], f["Album"] = artist, album
        f["Cover Art (Front)"] = APEValue(b"front.jpg\0" + picture, BINARY)
    f.save()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--broken", action="store_true")
    ap.add_argument("--formats", action="store_true")
    ap.add_argument("--format", action="append", default=[], choices=[f[0] for f in FORMATS],
                    help="one of the other formats' tracks (repeatable); --formats makes them all")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    for sub in ("library", "covers", "site"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        os.makedirs(os.path.join(out, sub))
    library, covers, site = (os.path.join(out, s) for s in ("library", "covers", "site"))
    tracks = TRACKS + (BROKEN if args.broken else [])

    silent = os.path.join(out, "silent.mp3")
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-t", "2", "-i",
        "anullsrc=r=22050:cl=mono", "-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "0", silent)

    lines = []
    for key, rel, artist, album, colour_key, where in tracks:
        path = os.path.join(library, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        colour = COLOURS.get(colour_key, colour_key)
        if key == "wma":
            run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-t", "2", "-i",
                "anullsrc=r=22050:cl=mono", "-c:a", "wmav2", "-b:a", "32k", "-metadata", "artist=" + artist,
                "-metadata", "album=" + album, "-metadata", "title=" + os.path.basename(rel)[:-4], path)
        else:
            shutil.copyfile(silent, path)
            tag = ID3()
            tag.add(TPE1(encoding=3, text=[artist]))
            if album:
                tag.add(TALB(encoding=3, text=[album]))
            tag.add(TIT2(encoding=3, text=[os.path.basename(rel)[:-4]]))
            picture = None
            if key == "tag":
                picture = (os.path.join(out, "tag-cover.jpg"), "image/jpeg")
                cover(picture[0], colour, "in the tag")
                data = open(picture[0], "rb").read()
            elif key == "png-in-tag":
                picture = (os.path.join(out, "png-cover.png"), "image/png")
                cover(picture[0], colour, "PNG", "png")
                data = open(picture[0], "rb").read()
            elif key == "cut-jpeg-in-tag":
                picture = (os.path.join(out, "cut-cover.jpg"), "image/jpeg")
                cover(picture[0], "#FFFFFF", "cut JPEG")
                data = open(picture[0], "rb").read()
                data = data[: len(data) // 3]
            if picture:
                tag.add(APIC(encoding=0, mime=picture[1], type=3, desc="", data=data))
            tag.save(path, v2_version=3)

        if key == "folder":
            cover(os.path.join(os.path.dirname(path), "folder.jpg"), colour, "folder.jpg")
        elif key in ("covers-front", "wma"):
            cover(cover_file(covers, artist, album, "front"), colour, "covers folder")
        elif key == "covers-sideless":
            cover(cover_file(covers, artist, album, ""), colour, "side-less name")
        elif key == "two-sides":
            cover(cover_file(covers, artist, album, "front"), colour, "front")
            cover(cover_file(covers, artist, album, "back"), COLOURS["two-sides-back"], "back")
        elif key == "download":
            cover(os.path.join(site, "21.jpg"), colour, "downloaded")
            cover(os.path.join(site, "22.jpg"), COLOURS["two-sides-back"], "downloaded back")
        lines.append("\t".join([key, path, artist, album, colour, where]))

    info = []
    for key, rel, artist, album, where in FORMATS:
        if not args.formats and key not in args.format:
            continue
        path = os.path.join(library, "Formats", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        colour = COLOURS[key]
        picture = None
        if key in ("opus-covers", "player-info"):
            cover(cover_file(covers, artist, album, "front"), colour, "covers folder")
        else:
            inside = os.path.join(out, key + "-cover.jpg")
            cover(inside, colour, "inside " + os.path.splitext(rel)[1][1:].upper())
            with open(inside, "rb") as f:
                picture = f.read()
        format_track(path, key, artist, album, picture)
        if key == "player-info":
            info += ["%s\tartist\t%s" % (path, artist), "%s\talbum\t%s" % (path, album)]
        lines.append("\t".join([key, path, artist, album, colour, where]))
    if info:
        with open(os.path.join(out, "file-info.tsv"), "w", encoding="utf-8") as f:
            f.write("\n".join(info) + "\n")

    # The site's pictures: the front arrives over four seconds, so the progress bar can be seen.
    routes = [
        {"host": "imagenes-metal.example", "method": "GET", "path": "/m/21.jpg", "content_type": "image/jpeg",
         "file": os.path.join(site, "21.jpg"), "pace": 4},
        {"host": "imagenes-metal.example", "method": "GET", "path": "/m/22.jpg", "content_type": "image/jpeg",
         "file": os.path.join(site, "22.jpg")},
    ]
    with open(os.path.join(out, "site-routes.json"), "w", encoding="utf-8") as f:
        json.dump({"routes": routes}, f, indent=1)
    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.remove(silent)


if __name__ == "__main__":
    main()
