#!/usr/bin/env python3
"""Writes a small music library whose every track finds its cover in another place, with covers
of distinct colours, and a manifest that says what each track should show.

Usage: make_library.py --out DIR [--broken]
  DIR/library/...      the tracks (MP3 with ID3v2 tags made by mutagen, one WMA made by ffmpeg)
  DIR/covers/...       the covers folder (CoversDir) with the covers found there
  DIR/site/...         the pictures the cover site serves, and site-routes.json naming them
  DIR/manifest.tsv     one line per track: key, path, artist, album, colour (#RRGGBB, or
                       "default" for the plug-in's default picture, "keep" for the one before),
                       where the cover comes from
--broken adds two tracks whose tag holds a picture that cannot be shown (PNG bytes, a cut JPEG).
Needs ffmpeg, ImageMagick's convert and the mutagen module.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

try:
    from mutagen.id3 import APIC, ID3, TALB, TIT2, TPE1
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--broken", action="store_true")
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
