#!/usr/bin/python3
"""Tracks tagged by mutagen for the attach/detach interop test, and what mutagen and ffprobe
read from a track afterwards.

  interop_tracks.py make DIR      writes DIR/v23.mp3, DIR/v24.mp3, DIR/cover.jpg
  interop_tracks.py report FILE   prints JSON: frames, pictures, audio and ID3v1 hashes, ffprobe tags
"""
import hashlib
import json
import subprocess
import sys

from mutagen import id3


def make(d):
    audio = d + "/plain.mp3"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                    "-c:a", "libmp3lame", "-b:a", "64k", "-map_metadata", "-1", "-id3v2_version", "0",
                    "-write_xing", "0", audio], check=True)
    raw = open(audio, "rb").read()
    for version, enc in ((3, 1), (4, 3)):
        path = "%s/v2%d.mp3" % (d, version)
        open(path, "wb").write(raw)
        t = id3.ID3()
        t.add(id3.TIT2(encoding=enc, text=["Żółć \u6771\u4eac"]))
        t.add(id3.TPE1(encoding=enc, text=["Bj\u00f6rk \u2605"]))
        t.add(id3.TALB(encoding=0, text=["Caf\u00e9 Album"]))
        t.add(id3.TRCK(encoding=0, text=["5 of 12" if version == 3 else "3/10"]))
        t.add(id3.COMM(encoding=enc, lang="eng", desc="note", text=["\u00c5ngstr\u00f6m \u03a9"]))
        t.add(id3.TXXX(encoding=enc, desc="CATALOG", text=["\u0416-42"]))
        if version == 3:
            t.add(id3.TYER(encoding=0, text=["1999"]))
        else:
            t.add(id3.TDRC(encoding=0, text=["2001-05-06"]))
        t.save(path, v1=2, v2_version=version, padding=lambda info: 0)
    jpeg = d + "/cover.jpg"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x320:duration=1",
                    "-frames:v", "1", jpeg], check=True)


def report(path):
    data = open(path, "rb").read()
    tag = id3.ID3(path, translate=False)
    frames = {}
    pictures = []
    for frame in tag.values():
        if frame.FrameID == "APIC":
            pictures.append({"type": int(frame.type), "mime": frame.mime, "desc": frame.desc,
                             "sha1": hashlib.sha1(frame.data).hexdigest()})
        elif hasattr(frame, "text"):
            frames[frame.HashKey] = [str(x) for x in frame.text]
    end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags:stream=codec_name,duration",
                            "-of", "json", path], check=True, capture_output=True, text=True)
    probed = json.loads(probe.stdout)
    print(json.dumps({
        "version": tag.version[1],
        "frames": frames,
        "pictures": pictures,
        "audio_sha1": hashlib.sha1(data[tag.size:end]).hexdigest(),
        "id3v1": data[end:].hex(),
        "ffprobe_tags": probed.get("format", {}).get("tags", {}),
        "ffprobe_streams": probed.get("streams", []),
    }, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        report(sys.argv[2])
