"""One end of the program during a recording, under its own D-Bus session
(dbus-run-session) in the client's namespace: the accessibility bus, then
the client; a person signs in, opens camera SN0001 in the one-pane wall,
starts a recording from the pane's menu (the right click on the pane) and,
once the recording has grown, ends the program: the window manager's close
of the main window (Alt+F4), or a signal (SIGTERM, SIGHUP, SIGINT) as a
session's end at logout sends it.

  python3 -m walker.ending_session --job FILE   (written by recording-ends)

Writes what happened as JSON to the job's "result" path: the recording's
path and size when the end was asked, how the client ended and how long
that took. Judging the file is the caller's."""

import argparse
import glob
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from . import lab, route, session, texts, ui, wait

# From the end asked to the client's end: the close's own limit is 5 s;
# this one only ends a hang.
END_S = 60
# The recording runs until it holds this many seconds of the camera's clip.
RECORDED_S = 2
ENDS = {"close": None, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP,
        "SIGINT": signal.SIGINT}


def recordings(home):
    return sorted(glob.glob(os.path.join(home, "**", "*.mp4"), recursive=True))


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def open_camera(w, marks):
    """Signs in and opens SN0001 in the wall, as a person does; `marks`
    gets the seconds from the start at which each stage was reached."""
    begun = time.monotonic()

    def mark(what):
        marks[what] = round(time.monotonic() - begun, 1)
    w.connect()
    mark("on_bus")
    d = route.fill_login(w, lab.PASSWORD)
    w.press(d, "LoginDlg.BtnLogin")
    w.main_window()
    mark("main_window")
    # The list tests each device first; a device opens once reachable.
    wait.until(lambda: "..." not in ui.norm(route.device_item(w, "SN0001").name), route.SHOW_S,
               "SN0001's connection test")
    mark("tested")
    w.click(route.device_item(w, "SN0001"), double=True)
    wait.until(lambda: route.wall_shows_picture(w), route.VIDEO_S, "a picture on the video wall")
    mark("picture")


def shown_windows(w, pid, *name):
    """The X windows of the client that are shown (named `name`, a regular
    expression, when given)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                        *(["--name", name[0]] if name else [])],
                       env=dict(os.environ, DISPLAY=w.display), capture_output=True, text=True,
                       timeout=60)
    return set(r.stdout.split())


def record_from_pane_menu(w, job, pid):
    """The pane's menu, opened by a right click on the playing pane, and its
    "Start recording"; the recording's file once it holds RECORDED_S
    seconds of the clip."""
    x, y, wd, ht = ui.extents(route.wall(w))
    before = shown_windows(w, pid)
    w.x.click(x + wd // 2, y + ht // 2, button=3)
    # A menu is a pop-up, which the accessibility tree does not list among
    # the windows: it is a window of the client's more on the screen.
    wait.until(lambda: shown_windows(w, pid) - before, route.SHOW_S, "the pane's menu")
    w.x.shot(os.path.join(job["out"], "%s-pane-menu.png" % job["tag"]))
    # Qt keeps pop-ups out of the accessibility tree: the menu is worked
    # with the keys, its second entry ("Start recording"; "Stop video" is the
    # first), which the recording's file then shows was the one chosen.
    for key in ("Down", "Down", "Return"):
        w.x.key(key)
    rate = os.path.getsize(job["clip"]) / job["clip_seconds"]
    found = []

    def grown():
        files = recordings(job["home"])
        found[:] = files[-1:]
        return files and size_of(files[-1]) >= RECORDED_S * rate
    wait.until(grown, route.VIDEO_S, "a recording of %d s in %s" % (RECORDED_S, job["home"]))
    return found[0]


def end_program(w, how, pid):
    if how == "close":
        # The window manager's close of the main window, as Alt+F4 on it.
        ids = shown_windows(w, pid, "^%s$" % re.escape(w.t("CorvaneDlg.TOESetTitle")))
        if not ids:
            raise route.StepFailed("no main window to close")
        subprocess.run(["xdotool", "windowactivate", "--sync", ids.pop()],
                       env=dict(os.environ, DISPLAY=w.display), capture_output=True, timeout=60)
        w.x.key("alt+F4")
    else:
        os.kill(pid, ENDS[how])


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--job", required=True)
    job = json.load(open(p.parse_args(argv).job))
    work = job["work"]
    procs = lab.Processes()
    result = {"end": job["end"]}
    # The accessibility bus's socket goes under a short runtime folder of
    # the session's own (a socket's path holds at most 107 bytes).
    runtime = tempfile.mkdtemp(prefix="ends-rt-")
    client = w = None
    try:
        os.environ.update({"XDG_RUNTIME_DIR": runtime, "DISPLAY": job["display"]})
        session.start_accessibility(procs, work)
        env = dict(os.environ)
        env.update(job["client_env"])
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        client = procs.start([os.path.join(job["bin_dir"], "corvane")],
                             os.path.join(work, "corvane.log"), env=env)
        w = route.Walk(job, texts.Texts(job["resource_dir"], job["language"]), client)
        begun = time.monotonic()
        result["marks"] = {}
        open_camera(w, result["marks"])
        recording = record_from_pane_menu(w, job, client.pid)
        result["marks"]["recorded"] = round(time.monotonic() - begun, 1)
        result["recording"] = recording
        result["bytes_at_end"] = size_of(recording)
        w.x.shot(os.path.join(job["out"], "%s-recording.png" % job["tag"]))
        w.alive()
        asked = time.monotonic()
        end_program(w, job["end"], client.pid)
        if wait.poll(lambda: client.poll() is not None, END_S):
            result["end_seconds"] = round(time.monotonic() - asked, 2)
    except Exception as e:
        result["error"] = "%s: %s" % (type(e).__name__, e)
        result["trace"] = traceback.format_exc()
        if w is not None:
            try:
                w.x.shot(os.path.join(job["out"], "%s-failed.png" % job["tag"]))
            except Exception:
                pass
    finally:
        if client is not None:
            result["status"] = client.poll()
        procs.stop_all()
        subprocess.run(["rm", "-rf", runtime])
        with open(job["result"], "w") as f:
            json.dump(result, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
