"""A real X server (Xvfb) with a small window manager (openbox), and the
screenshots a person would see."""

import os
import subprocess
import time

from . import wait


def free_display(base, count=10):
    """The first display number from `base` on that no X server holds."""
    for n in range(base, base + count):
        if not os.path.exists("/tmp/.X%d-lock" % n) and \
                not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise RuntimeError("no free X display in :%d..:%d" % (base, base + count - 1))


class Display:
    """What a person does with a display: look, point, click, type."""

    def __init__(self, display, width, height):
        self.display, self.width, self.height = display, width, height

    def _run(self, argv, **kw):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(argv, env=env, capture_output=True, timeout=60, **kw)

    def shot(self, path):
        """The whole screen as a PNG."""
        r = self._run(["import", "-silent", "-window", "root", path])
        if r.returncode != 0:
            raise RuntimeError("import failed: " + r.stderr.decode(errors="replace"))
        return path

    def settle(self, path, limit_s=6.0):
        """A screenshot once two in a row agree (the screen has stopped
        changing), or the last one at the limit (live video never stops).
        The limit is not stretched by CORVANE_WALK_SLOW: on a screen with
        live video it is how every shot ends, not a guard against a hang,
        and what the walk judges it has judged before the shot."""
        previous = None
        deadline = time.monotonic() + limit_s
        tmp = path + ".tmp.png"
        while True:
            self.shot(tmp)
            current = signature(tmp)
            if current == previous or time.monotonic() >= deadline:
                os.replace(tmp, path)
                return path
            previous = current
            time.sleep(0.25)

    def region_signature(self, x, y, w, h):
        """A fingerprint of a part of the screen."""
        r = self._run(["import", "-silent", "-window", "root", "-crop",
                       "%dx%d+%d+%d" % (w, h, x, y), "+repage", "png:-"])
        return hash(r.stdout)

    def click(self, x, y, button=1, double=False):
        argv = ["xdotool", "mousemove", "--sync", str(x), str(y), "click"]
        if double:
            argv += ["--repeat", "2", "--delay", "80"]
        self._run(argv + [str(button)])

    def key(self, *keys):
        self._run(["xdotool", "key", *keys])

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "30", text])


class XServer(Display):
    """Xvfb at a size, with openbox on it. `wrap` turns an argv into one that
    runs in the client's namespace (so the client, the accessibility buses
    and the server share their abstract sockets)."""

    def __init__(self, width, height, display_base, work_dir, processes, wrap):
        number = free_display(display_base)
        super().__init__(":%d" % number, width, height)
        self.xvfb = processes.start(wrap([
            "Xvfb", self.display, "-screen", "0", "%dx%dx24" % (width, height),
            "-nolisten", "tcp", "-noreset"]), os.path.join(work_dir, "xvfb-%d.log" % number))
        wait.until(self._answers, 30, "Xvfb on " + self.display)
        self.wm = processes.start(wrap(["env", "DISPLAY=" + self.display, "openbox",
                                        "--sm-disable"]),
                                  os.path.join(work_dir, "openbox-%d.log" % number))
        wait.until(self._managed, 30, "openbox on " + self.display)

    def _answers(self):
        if self.xvfb.poll() is not None:
            raise RuntimeError("Xvfb on %s ended (display taken?)" % self.display)
        return self._run(["xdotool", "getdisplaygeometry"]).returncode == 0

    def _managed(self):
        # openbox names itself on the root window once it manages the screen.
        out = self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        return b"window id" in out


def signature(png):
    """A cheap fingerprint of a picture's pixels."""
    r = subprocess.run(["identify", "-format", "%#", png], capture_output=True, timeout=60)
    return r.stdout


def region_spread(png, x, y, w, h):
    """The standard deviation (0..1) of a region's grey levels: about 0 for a
    flat colour, more for a picture."""
    r = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        "-colorspace", "Gray", "-format", "%[fx:standard_deviation]", "info:"],
                       capture_output=True, text=True, timeout=60)
    try:
        return float(r.stdout.strip())
    except ValueError:
        return 0.0


def region_difference(png_a, png_b, x, y, w, h):
    """How much a region differs between two screenshots: the mean absolute
    difference (0..1) of its pixels."""
    return region_difference_at(png_a, (x, y), png_b, (x, y), w, h)


def region_difference_at(png_a, at_a, png_b, at_b, w, h):
    """How much a region of one screenshot differs from a region of the
    same size of another (at another place, maybe): the mean absolute
    difference (0..1) of their pixels."""
    r = _compare("MAE", png_a, at_a, png_b, at_b, w, h)
    # compare writes "<absolute> (<normalised>)" to standard error.
    try:
        return float(r.stderr.split("(")[1].split(")")[0])
    except (IndexError, ValueError):
        return 1.0


def pixels_changed_at(png_a, at_a, png_b, at_b, w, h):
    """How many pixels of a region of one screenshot differ (by more than a
    tenth of their range) from those of a region of the same size of
    another: a small text that differs shows, however large the region."""
    r = _compare("AE", png_a, at_a, png_b, at_b, w, h, "-fuzz", "10%")
    try:
        return int(float(r.stderr.split()[0]))
    except (IndexError, ValueError):
        return w * h


def _compare(metric, png_a, at_a, png_b, at_b, w, h, *options):
    def crop(at):
        return "[%dx%d+%d+%d]" % (w, h, at[0], at[1])
    return subprocess.run(["compare", "-metric", metric, *options, png_a + crop(at_a),
                           png_b + crop(at_b), "null:"], capture_output=True, text=True,
                          timeout=60)
