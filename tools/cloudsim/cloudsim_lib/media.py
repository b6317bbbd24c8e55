"""The bytes of downloaded recordings and pictures."""

import os
import shutil
import subprocess

# Placeholders when no media is made: recognisable, but not decodable.
PLACEHOLDER_MP4 = b"\x00\x00\x00\x18ftypisom\x00\x00\x02\x00isomiso2" + b"cloudsim-video" * 64
PLACEHOLDER_JPG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + b"cloudsim-picture" * 16 + b"\xff\xd9"


class Media:
    def __init__(self, video=PLACEHOLDER_MP4, picture=PLACEHOLDER_JPG):
        self.video = video
        self.picture = picture

    def bytes_for(self, name):
        return self.picture if name.lower().endswith(".jpg") else self.video


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def load(spec, work_dir):
    """`spec`: "none" (placeholders), "ffmpeg" (a one-second clip and a
    picture made now in `work_dir`), or a folder holding video.mp4 and
    picture.jpg."""
    if spec in (None, "", "none"):
        return Media()
    if spec == "ffmpeg":
        if shutil.which("ffmpeg") is None:
            raise RuntimeError("--media ffmpeg: ffmpeg is not installed")
        video = os.path.join(work_dir, "video.mp4")
        picture = os.path.join(work_dir, "picture.jpg")
        if not os.path.exists(video):
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                            "-i", "testsrc=size=320x240:rate=10", "-t", "1", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", video + ".tmp.mp4"], check=True, timeout=60)
            os.replace(video + ".tmp.mp4", video)
        if not os.path.exists(picture):
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                            "-i", "testsrc=size=320x240", "-frames:v", "1",
                            picture + ".tmp.jpg"], check=True, timeout=60)
            os.replace(picture + ".tmp.jpg", picture)
        return Media(_read(video), _read(picture))
    return Media(_read(os.path.join(spec, "video.mp4")), _read(os.path.join(spec, "picture.jpg")))
