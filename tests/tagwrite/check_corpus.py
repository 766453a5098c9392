#!/usr/bin/python3
"""Runs `SLEEVO attach` then `SLEEVO detach` on a copy of every track of a corpus made by
make_corpus.py and judges what they wrote.

  check_corpus.py SLEEVO DIR

A track to rewrite must come through with every frame other than the pictures unchanged and in
its order, by our own reading of the tag bytes and by mutagen's; attach adds DIR/cover.jpg as a
front cover (or leaves the tag's pictures alone when a front cover with an empty description is
there), detach removes the first picture; the tag keeps its version (a v2.2 tag gets a PIC of
image format JPG); the audio and the ID3v1 tag stay byte for byte. A track to refuse must make
both commands fail and stay byte for byte.

What "unchanged" compares, frame by frame: the ID, the two flag bytes and the content. The
content is read after undoing a v2.3 tag's unsynchronisation and a v2.4 frame's (with its data
length indicator left out), and for v2.4 the format flag bits of exactly those two, 0x02 and
0x01, are left out of the comparison: whether the writer unsynchronises is its own business.

Prints "ok NAME" or "FAIL NAME: reasons" for each track and a summary; exits 1 on any failure.
"""
import collections
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from mutagen import id3
except ImportError:
    sys.exit("check_corpus.py: python module mutagen is missing (Debian package python3-mutagen); "
             "run script/bootstrap")


class TagError(Exception):
    pass


def synchsafe_int(b):
    if any(x & 0x80 for x in b):
        raise TagError("synchsafe number %s has a high bit set" % b.hex())
    n = 0
    for x in b:
        n = (n << 7) | x
    return n


def resync(data):
    return data.replace(b"\xff\x00", b"\xff")


class Tag:
    """An ID3v2 tag as frames (id, flags, content) in their order. An absent tag is version None
    with no frames and ends at 0."""

    def __init__(self, data):
        self.version, self.frames, self.end = None, [], 0
        if data[:3] != b"ID3":
            return
        major, flags = data[3], data[5]
        if major not in (2, 3, 4):
            raise TagError("tag version 2.%d" % major)
        size = synchsafe_int(data[6:10])
        self.version = major
        self.end = 10 + size + (10 if major == 4 and flags & 0x10 else 0)
        if self.end > len(data):
            raise TagError("tag size %d runs past the end of the file" % size)
        body = data[10:10 + size]
        if major < 4 and flags & 0x80:
            body = resync(body)
        pos = 0
        if flags & 0x40:
            if major == 2:
                raise TagError("v2.2 compression flag")
            pos = 4 + int.from_bytes(body[:4], "big") if major == 3 else synchsafe_int(body[:4])
        if major == 4:
            # Some writers put plain 32-bit frame sizes in v2.4 tags: read that way only what
            # cannot be read with synchsafe sizes.
            try:
                self.frames = self._walk(body, pos, True, bool(flags & 0x80))
            except TagError as synchsafe_error:
                try:
                    self.frames = self._walk(body, pos, False, bool(flags & 0x80))
                except TagError:
                    raise synchsafe_error
        else:
            self.frames = self._walk(body, pos, False, False)

    def _walk(self, body, pos, synchsafe_sizes, tag_unsync):
        v = self.version
        header = 6 if v == 2 else 10
        frames = []
        while pos < len(body):
            if body[pos] == 0:
                if any(body[pos:]):
                    raise TagError("nonzero bytes in the padding at %d" % pos)
                break
            if pos + header > len(body):
                raise TagError("frame header cut off at %d" % pos)
            fid = body[pos:pos + (3 if v == 2 else 4)]
            if not re.fullmatch(rb"[A-Z0-9]+", fid):
                raise TagError("no frame ID at %d: %r" % (pos, fid))
            if v == 2:
                n, flags = int.from_bytes(body[pos + 3:pos + 6], "big"), b""
            else:
                raw = body[pos + 4:pos + 8]
                n = synchsafe_int(raw) if synchsafe_sizes else int.from_bytes(raw, "big")
                flags = body[pos + 8:pos + 10]
            if pos + header + n > len(body):
                raise TagError("frame %s at %d runs past the tag" % (fid.decode(), pos))
            content = body[pos + header:pos + header + n]
            if v == 4:
                status, fmt = flags
                if fmt & 0x02 or tag_unsync:
                    content = resync(content)
                if fmt & 0x01:
                    # The data length indicator follows the group and encryption bytes.
                    at = (1 if fmt & 0x40 else 0) + (1 if fmt & 0x04 else 0)
                    content = content[:at] + content[at + 4:]
                flags = bytes([status, fmt & ~0x03])
            frames.append((fid.decode(), flags, content))
            pos += header + n
        return frames

    def others(self):
        return [f for f in self.frames if f[0] not in ("APIC", "PIC")]

    def pictures(self):
        return [f[2] for f in self.frames if f[0] in ("APIC", "PIC")]


def picture_fields(version, content):
    """type, MIME (v2.2: image format), description, data of an APIC or PIC content."""
    enc = content[0]
    if version == 2:
        mime, rest = content[1:4].decode("latin-1"), content[4:]
    else:
        end = content.index(b"\0", 1)
        mime, rest = content[1:end].decode("latin-1"), content[end + 1:]
    ptype, rest = rest[0], rest[1:]
    if enc in (1, 2):
        end = next(i for i in range(0, len(rest), 2) if rest[i:i + 2] == b"\0\0")
        desc, data = rest[:end], rest[end + 2:]
        desc = desc.decode("utf-16" if enc == 1 else "utf-16-be")
    else:
        end = rest.index(b"\0")
        desc, data = rest[:end].decode("latin-1" if enc == 0 else "utf-8"), rest[end + 1:]
    return ptype, mime, desc, data


def mutagen_view(path):
    """mutagen's reading of the ID3v2 tag alone: every non-picture frame it knows by its key and
    repr, the raw bytes of the frames it does not know, and its pictures as (type, MIME, SHA-1)."""
    try:
        tag = id3.ID3(path, translate=False, load_v1=False)
    except id3.ID3NoHeaderError:
        return [], []
    frames, pictures = [], []
    for f in tag.values():
        if f.FrameID in ("APIC", "PIC"):
            pictures.append((int(f.type), f.mime, hashlib.sha1(f.data).hexdigest()))
        else:
            frames.append((f.HashKey, repr(f)))
    frames += [("unknown", data.hex()) for data in tag.unknown_frames]
    return frames, pictures


def show(frame):
    if len(frame) == 2:  # mutagen's (key, repr)
        return frame[1][:160]
    fid, flags, content = frame
    shown = content[:24].hex() + ("..(%d bytes)" % len(content) if len(content) > 24 else "")
    return "%s[%s]%s" % (fid, flags.hex(), shown)


def compare(what, before, after):
    """"" when equal, else which frames went or came and where the two lists first differ."""
    if before == after:
        return ""
    ids = lambda frames: collections.Counter(f[0] for f in frames)
    lost, gained = ids(before) - ids(after), ids(after) - ids(before)
    counted = lambda c: ", ".join(k + ("x%d" % n if n > 1 else "") for k, n in c.items())
    i = next((i for i, (a, b) in enumerate(zip(before, after)) if a != b), min(len(before), len(after)))
    return "%s: %d became %d%s%s; first difference #%d: was %s, is %s" % (
        what, len(before), len(after), "; lost " + counted(lost) if lost else "",
        "; gained " + counted(gained) if gained else "", i,
        show(before[i]) if i < len(before) else "nothing", show(after[i]) if i < len(after) else "nothing")


class Track:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        self.tag = Tag(self.data)
        end = len(self.data) - 128 if self.data[-128:-125] == b"TAG" else len(self.data)
        self.audio = self.data[self.tag.end:end]
        self.id3v1 = self.data[end:]
        self.mutagen_frames, self.mutagen_pictures = mutagen_view(path)


def picture_views(version, pictures):
    views = []
    for content in pictures:
        ptype, mime, _, data = picture_fields(version, content)
        views.append((ptype, mime, hashlib.sha1(data).hexdigest()))
    return views


def compare_pictures(version, expected, now):
    """"" when the pictures are these bytes in this order, else what differs."""
    if expected == now:
        return ""
    shown, wanted = picture_views(version, now), picture_views(version, expected)
    if shown != wanted:
        return "pictures (type, MIME, SHA-1) %s, expected %s" % (shown, wanted)
    return compare("pictures' bytes", [("APIC", b"", p) for p in expected], [("APIC", b"", p) for p in now])


def judge_state(stage, before, path, expect_pictures, problems):
    """Reads the track after a command; checks everything but the picture that attach added.
    Returns the track, or None when it cannot be read."""
    try:
        now = Track(path)
    except Exception as e:  # noqa: BLE001 - whatever stops the reading is the finding
        problems.append("%s: unreadable: %s: %s" % (stage, type(e).__name__, e))
        return None
    if before.tag.version is not None and now.tag.version != before.tag.version:
        problems.append("%s: tag version 2.%s became 2.%s" % (stage, before.tag.version, now.tag.version))
        return None
    diff = compare("frames", before.tag.others(), now.tag.others())
    # mutagen's reading is a second opinion, worth showing only when ours saw no difference.
    diff = diff or compare("mutagen's frames", before.mutagen_frames, now.mutagen_frames)
    if diff:
        problems.append("%s: %s" % (stage, diff))
    if now.audio != before.audio:
        problems.append("%s: audio changed (%d bytes, was %d)" % (stage, len(now.audio), len(before.audio)))
    if now.id3v1 != before.id3v1:
        problems.append("%s: ID3v1 tag changed" % stage)
    if expect_pictures is not None:
        diff = compare_pictures(now.tag.version, expect_pictures, now.tag.pictures())
        if diff:
            problems.append("%s: %s" % (stage, diff))
    if now.mutagen_pictures != picture_views(now.tag.version, now.tag.pictures()):
        problems.append("%s: mutagen reads the pictures as %s" % (stage, now.mutagen_pictures))
    return now


def run(sleevo, *args):
    """Exit status (-1 for a crash or a hang) and output on one line."""
    try:
        done = subprocess.run([sleevo] + list(args), capture_output=True, text=True, errors="replace",
                              timeout=120)
    except subprocess.TimeoutExpired:
        return -1, "still running after 120 s"
    out = (done.stdout + done.stderr).strip().replace("\n", " | ")
    return (done.returncode, out) if done.returncode >= 0 else (-1, "killed by signal %d" % -done.returncode)


def check_refusal(sleevo, track, cover):
    problems = []
    original = open(track, "rb").read()
    for command in (["attach", track, cover], ["detach", track]):
        status, out = run(sleevo, *command)
        if status == 0:
            problems.append("%s succeeded, must refuse" % command[0])
        elif status < 0:
            problems.append("%s did not refuse but failed: %s" % (command[0], out))
        if open(track, "rb").read() != original:
            problems.append("%s changed the file" % command[0])
            open(track, "wb").write(original)
    return problems


def check_rewrite(sleevo, track, cover, entry):
    try:
        before = Track(track)
    except Exception as e:  # noqa: BLE001
        return ["corpus track unreadable: %s: %s" % (type(e).__name__, e)]
    pictures = before.tag.pictures()
    version = before.tag.version or 3
    if before.mutagen_pictures != picture_views(version, pictures):
        return ["corpus track's pictures read by mutagen as %s, by us as %s" % (
            before.mutagen_pictures, picture_views(version, pictures))]
    has_front = any(picture_fields(version, p)[0] == 3 and picture_fields(version, p)[2] == ""
                    for p in pictures)
    if has_front != (entry["attach"] == "kept"):
        return ["corpus manifest says attach %s, but the tag %s a front cover with empty description"
                % (entry["attach"], "has" if has_front else "has no")]
    problems = []
    status, out = run(sleevo, "attach", track, cover)
    if status != 0:
        return ["attach exited %d: %s" % (status, out)]
    attached = judge_state("attach", before, track, pictures if has_front else None, problems)
    if attached is None:
        return problems
    if not has_front:
        cover_sha1 = hashlib.sha1(open(cover, "rb").read()).hexdigest()
        mime = "JPG" if attached.tag.version == 2 else "image/jpeg"
        now = attached.tag.pictures()
        new = (3, mime, cover_sha1)
        added = [i for i, p in enumerate(now) if picture_views(attached.tag.version, [p])[0] == new and
                 picture_fields(attached.tag.version, p)[2] == ""]
        if not added:
            problems.append("attach: no front cover %s with empty description among %s" % (
                new, picture_views(attached.tag.version, now)))
        else:
            diffs = [compare_pictures(version, pictures, now[:i] + now[i + 1:]) for i in added]
            if all(diffs):
                problems.append("attach: the other " + diffs[0])
    status, out = run(sleevo, "detach", track)
    if status != 0:
        return problems + ["detach exited %d: %s" % (status, out)]
    found = []
    judge_state("detach", before, track, attached.tag.pictures()[1:], found)
    # What attach already broke and detach kept broken is said once.
    repeated = [p for p in found if "attach:" + p[len("detach:"):] in problems]
    return problems + [p for p in found if p not in repeated] + (
        ["detach: the same differences as attach"] if repeated else [])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sleevo, corpus = os.path.abspath(sys.argv[1]), sys.argv[2]
    cover = os.path.join(corpus, "cover.jpg")
    entries = json.load(open(os.path.join(corpus, "manifest.json")))
    failed = []
    with tempfile.TemporaryDirectory() as work:
        for entry in entries:
            name = entry["name"]
            track = os.path.join(work, name)
            shutil.copyfile(os.path.join(corpus, name), track)
            if entry["expect"] == "refuse":
                problems = check_refusal(sleevo, track, cover)
            else:
                problems = check_rewrite(sleevo, track, cover, entry)
            if problems:
                failed.append(name)
                print("FAIL %s: %s" % (name, "; ".join(problems)))
            else:
                print("ok %s" % name)
    print("%d tracks: %d ok, %d failed%s" % (len(entries), len(entries) - len(failed), len(failed),
                                             (" (" + ", ".join(failed) + ")") if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
