"""The thread refusal preload's log (tools/thread_refusal): every thread
start of a client with its caller's stack, read back, named and counted."""

import collections
import os
import re
import struct
import subprocess

# Frames that only pass a start on: the C library, the C++ library's
# std::thread, the sanitizer's runtime. A start's place is its first frame
# past them.
PASSING = ("/libc.so", "/libstdc++.so", "/libasan.so", "/libubsan.so", "/libpthread.so")
# And the program's own pthread_create (its thread guard stands in front of
# the C library's for every start).
PASSING_SYMBOLS = ("pthread_create",)

LINE = re.compile(r"^start (\d+)\t(\S+)\s*\tthread=(.*?)\tstack=(.*)$")
FRAME = re.compile(r"^(.*)\+0x([0-9a-f]+)(?:\((.*)\))?$")


class Frame:
    __slots__ = ("object", "offset", "symbol", "name")

    def __init__(self, obj, offset, symbol):
        self.object, self.offset, self.symbol = obj, offset, symbol
        self.name = None  # the function, demangled, once looked up

    def text(self):
        return "%s+0x%x%s" % (os.path.basename(self.object), self.offset,
                              " " + self.name if self.name else "")


class Start:
    __slots__ = ("index", "refused", "thread", "frames")

    def __init__(self, index, refused, thread, frames):
        self.index, self.refused, self.thread, self.frames = index, refused, thread, frames

    def place_frames(self, count=4):
        """The first frames past those that only pass the start on."""
        frames = [f for f in self.frames if not f.object.endswith(PASSING) and
                  not any(p + "." in f.object for p in PASSING) and
                  f.symbol not in PASSING_SYMBOLS]
        return frames[:count]

    def library(self):
        """Whose start it is: the object of its first own frame."""
        frames = self.place_frames(1)
        return os.path.basename(frames[0].object) if frames else "?"


def read_log(path):
    starts = []
    try:
        with open(path, errors="replace") as f:
            for line in f:
                m = LINE.match(line.rstrip("\n"))
                if not m:
                    continue
                frames = []
                for part in m.group(4).split(" | "):
                    fm = FRAME.match(part)
                    if fm:
                        frames.append(Frame(fm.group(1), int(fm.group(2), 16), fm.group(3)))
                starts.append(Start(int(m.group(1)), m.group(2) == "REFUSED", m.group(3),
                                    frames))
    except OSError:
        pass
    return starts


def made(starts):
    """How many starts the session made, as the preload numbers them (a
    numbered moment counts the same way): the last one logged. The preload
    counts a start it could not log too (one made before it read its
    settings), so the log may hold fewer lines than that."""
    return max((s.index for s in starts), default=0)


def _load_base(obj):
    """The address an object's offsets count from: 0 for a shared object or
    a position-independent program, the first segment's for a fixed one."""
    try:
        with open(obj, "rb") as f:
            head = f.read(64)
            if head[:4] != b"\x7fELF" or head[4] != 2:
                return 0
            e_type, = struct.unpack_from("<H", head, 16)
            if e_type != 2:  # ET_EXEC
                return 0
            phoff, = struct.unpack_from("<Q", head, 32)
            phentsize, phnum = struct.unpack_from("<HH", head, 54)
            for i in range(phnum):
                f.seek(phoff + i * phentsize)
                p_type, _, _, vaddr = struct.unpack("<IIQQ", f.read(24))
                if p_type == 1:
                    return vaddr
    except OSError:
        pass
    return 0


def name_frames(frames, own_prefix):
    """Gives each frame its function's name: the dynamic symbol that holds
    it (dladdr's, exact) or, in our own objects (below `own_prefix`), whose
    hidden functions have none, addr2line's. A system library's other
    functions stay unnamed: its nearest symbol would only mislead."""
    by_object = collections.defaultdict(set)
    for f in frames:
        if f.object.startswith(own_prefix) and not f.symbol:
            by_object[f.object].add(f.offset)
    names = {}
    for obj, offsets in by_object.items():
        if not os.path.exists(obj):
            continue
        base = _load_base(obj)
        ordered = sorted(offsets)
        # A return address: the call is the byte before it.
        text = "\n".join("0x%x" % (base + o - 1) for o in ordered)
        try:
            r = subprocess.run(["addr2line", "-f", "-C", "-e", obj], input=text,
                               capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            continue
        lines = r.stdout.splitlines()
        for i, o in enumerate(ordered):
            if 2 * i < len(lines) and lines[2 * i] not in ("??", ""):
                names[(obj, o)] = lines[2 * i]
    unnamed = sorted({f.symbol for f in frames if (f.object, f.offset) not in names and f.symbol})
    demangled = {}
    if unnamed:
        r = subprocess.run(["c++filt"], input="\n".join(unnamed), capture_output=True, text=True,
                           timeout=60)
        demangled = dict(zip(unnamed, r.stdout.splitlines()))
    for f in frames:
        f.name = names.get((f.object, f.offset)) or demangled.get(f.symbol) or f.symbol
        if f.name:
            f.name = shorten(f.name)


def shorten(name):
    """A function's name without its argument list and template arguments."""
    out, depth = [], 0
    for ch in name:
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out).strip()


def place(start, count=4):
    return " < ".join(f.text() for f in start.place_frames(count))


def inventory(runs):
    """The places that start threads over the sessions `runs` (lists of
    starts): per place (library and first frames), the starts each session
    made, as (place, library, counts)."""
    counts = collections.defaultdict(lambda: [0] * len(runs))
    library = {}
    for i, starts in enumerate(runs):
        for s in starts:
            key = place(s, 3)
            counts[key][i] += 1
            library[key] = s.library()
    return sorted(((k, library[k], v) for k, v in counts.items()),
                  key=lambda e: (e[1], -max(e[2])))
