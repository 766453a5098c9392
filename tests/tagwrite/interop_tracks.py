#!/usr/bin/python3
"""Tracks tagged by mutagen for the attach/detach interop test, and what mutagen and ffprobe
read from a track afterwards.

  interop_tracks.py make DIR      writes DIR/v23.mp3, DIR/v24.mp3, DIR/multi24.mp3, DIR/v22.mp3,
                                  DIR/cover.jpg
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
    # Multiple values in ID3v2.4 text frames, as mutagen writes them (zero-separated).
    path = d + "/multi24.mp3"
    open(path, "wb").write(raw)
    t = id3.ID3()
    t.add(id3.TPE1(encoding=3, text=["Anna", "Bert"]))
    t.add(id3.TCOM(encoding=1, text=["Carl", "Dora"]))
    t.add(id3.TXXX(encoding=3, desc="CATALOG", text=["one", "two"]))
    t.add(id3.TALB(encoding=0, text=["Album"]))
    t.save(path, v1=0, v2_version=4, padding=lambda info: 0)
    # mutagen reads ID3v2.2 but writes only later versions: this tag is laid out by hand.
    def frame22(fid, content):
        return fid + len(content).to_bytes(3, "big") + content
    pictures = (frame22(b"PIC", b"\0JPG\x04back\0" + b"\xff\xd8\xff\xe0" + bytes(range(256)) * 20) +
                frame22(b"PIC", b"\0PNG\x08\0" + b"\x89PNG\r\n\x1a\n" + bytes(range(255, -1, -1)) * 20))
    body = (frame22(b"TT2", b"\0Song") + frame22(b"TP1", b"\0Artist") + frame22(b"TAL", b"\0Album") + pictures +
            b"\0" * 64)
    size = len(body)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    open(d + "/v22.mp3", "wb").write(b"ID3\x02\x00\x00" + synchsafe + body + raw)
    jpeg = d + "/cover.jpg"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x320:duration=1",
                    "-frames:v", "1", jpeg], check=True)


def report(path):
    data = open(path, "rb").read()
    tag = id3.ID3(path, translate=False)
    frames = {}
    pictures = []
    for frame in tag.values():
        if frame.FrameID in ("APIC", "PIC"):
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
