"""The refused-thread sweep's scripted session: start, sign in, open a
camera in the wall, play a local recording, listen and talk on the playing
pane, open the device settings and close them, quit by the window manager's
close. A step may fail (the work whose thread was refused fails); the
session goes on with the next one as long as the client answers.

Whether the client answers is asked of it directly (an accessibility call
with its own limit): a step that only waited in vain does not make a hang."""

import os
import time

import pyatspi

from . import checks, lab, route, texts, ui, wait

# How long an accessibility call may go unanswered before the client is
# taken for hung; generous, since a loaded machine answers late.
ANSWER_S = 30


class ClientHung(Exception):
    pass


class ClientEnded(Exception):
    pass


def answers(w):
    """True when the client's GUI thread answers an accessibility call (Qt
    answers them there): the count of its top-level windows, asked afresh."""
    if w.client is None:
        return True
    try:
        app = w.client.app
        app.clear_cache()
        # A call that needs the client: its windows' count and each state.
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None:
                child.getState()
        return True
    except Exception:
        return False


def responsive(w, limit_s=ANSWER_S):
    """Waits (up to the limit) for an answer; raises ClientHung without."""
    if w.process.poll() is not None:
        raise ClientEnded()
    if not wait.poll(lambda: w.process.poll() is not None or answers(w), limit_s, step_s=1):
        raise ClientHung("no answer over the accessibility bus for %g s"
                         % (limit_s * wait.SCALE))
    if w.process.poll() is not None:
        raise ClientEnded()


class Session:
    """The steps, each kept with its outcome; alerts the client shows on the
    way are read and answered as a person would."""

    def __init__(self, w, pulse):
        self.w = w
        self.pulse = pulse
        self.steps = []
        self.alerts = []
        self.waits = []  # the current step's waits: (what, seconds)
        self.quit_given = None

    def until(self, condition, limit_s, what):
        """wait.until, its time kept with the step."""
        began = time.monotonic()
        try:
            return wait.until(condition, limit_s, what)
        finally:
            self.waits.append("%s: %.1f s" % (what, time.monotonic() - began))

    def step(self, name, action, needs=None):
        """Runs a step; one whose `needs` step failed is not tried (it
        would only wait out its limits)."""
        if needs and not any(s["step"] == needs and s["ok"] for s in self.steps):
            self.steps.append({"step": name, "ok": False, "error": "not tried: %s failed" % needs,
                               "seconds": 0, "waits": []})
            return False
        started = time.monotonic()
        self.waits = []
        ok, error = True, None
        try:
            action()
        except (ClientHung, ClientEnded):
            raise
        except Exception as e:
            ok, error = False, "%s: %s" % (type(e).__name__, str(e).splitlines()[0] if str(e)
                                           else "")
        if not ok:
            # Where the session stood, for a person to look at.
            shot = os.path.join(self.w.job["work"], "failed-%s.png" % name)
            try:
                self.w.x.shot(shot)
                with open(shot[:-4] + ".windows.txt", "w") as f:
                    for window in self.w.client.windows() if self.w.client else []:
                        f.write("%s %r %s\n" % (ui.role(window), window.name,
                                                ui.extents(window)))
            except Exception:
                pass
        self.steps.append({"step": name, "ok": ok, "error": error,
                           "seconds": round(time.monotonic() - started, 1),
                           "waits": self.waits})
        if self.w.process.poll() is not None:
            raise ClientEnded()
        responsive(self.w)
        if not ok:
            self.answer_alerts()
            self.w.close_extra_windows()
        return ok

    def answer_alerts(self):
        """Reads each message box that shows and takes its first answer
        (OK, or Yes to go on)."""
        w = self.w
        for _ in range(5):
            boxes = [b for b in w.client.windows() if ui.role(b) == "alert"]
            if not boxes:
                return
            box = boxes[0]
            words = " / ".join(ui.norm(ui.text_of(a)) for a in
                               w.client.find_all(box, ("label", "static"))) or ui.norm(box.name)
            self.alerts.append(words)
            button = None
            for answer in ("OK", "Yes"):
                button = w.client.find(box, checks.BUTTON_ROLES,
                                       lambda n, a=answer: n in texts.answers(w.t, a))
                if button:
                    break
            button = button or w.client.find(box, checks.BUTTON_ROLES, lambda n: bool(n))
            if button is None:
                w.x.key("Return")
            else:
                ui.press(button)
            wait.poll(lambda: box not in w.client.windows(), 10)


def run(w, pulse, session):
    """The script (or, on the "login" route, the start alone); raises
    ClientHung or ClientEnded when it cannot go on."""
    t = w.t

    def start():
        # A client that cannot start ends at once: not waited for.
        name = os.path.basename(w.job["bin_dir"] + "/corvane")
        session.until(lambda: w.process.poll() is not None or ui.Client._find_app(name),
                   route.SHOW_S * 2, "the client on the accessibility bus")
        if w.process.poll() is not None:
            raise ClientEnded()
        w.connect()
        route.login_dialog(w)

    def sign_in():
        d = route.fill_login(w, lab.PASSWORD)
        w.press(d, "LoginDlg.BtnLogin")
        w.main_window()

    def open_camera():
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")
        session.until(lambda: "..." not in ui.norm(route.device_item(w, "SN0001").name),
                   route.SHOW_S, "SN0001's connection test")
        w.click(route.device_item(w, "SN0001"), double=True)
        session.until(lambda: route.wall_shows_picture(w), route.VIDEO_S,
                   "a picture on the video wall")

    def play_recording():
        w.press(w.main_window, "LEFTTOP.SEEVIDEOS")
        listing = w.control(w.main_window, "list", "SEEVIDEOS.STAVIDEOS")
        entry = w.client.wait_for(listing, "list item", None, route.SHOW_S,
                                  "the recording in the list")
        w.click(entry, double=True)
        pause = ui.norm(t("MediaPlayer.Pause"))
        w.client.wait_for(w.main_window, checks.BUTTON_ROLES, lambda n: n == pause,
                          route.VIDEO_S, "the player playing (its Pause button)")

    def shown_windows():
        """The client's windows the X server shows (a pop-up menu among
        them, which the accessibility tree does not list)."""
        out = w.x._run(["xdotool", "search", "--onlyvisible", "--class", "corvane"]).stdout
        return len(out.split())

    def pane_menu(downs):
        """The playing pane's context menu, its `downs`-th entry chosen: 1
        stop video, 2 record, 3 snapshot, 4 sound, 5 talk. The keys wait
        for the menu's window: sent before it shows, Return would go to the
        pane. One xdotool run for them: a run per key costs seconds while the
        menu holds the keyboard."""
        x, y, wd, ht = ui.extents(route.wall(w))
        before = shown_windows()
        # No --sync: a pointer already there never moves, and it waits.
        w.x._run(["xdotool", "mousemove", str(x + wd // 4), str(y + ht // 4), "sleep", "0.2",
                  "click", "3"])
        session.until(lambda: shown_windows() > before, route.SHOW_S, "the pane's menu")
        w.x._run(["xdotool", "key", "--delay", "100", *(["Down"] * downs), "Return"])
        session.until(lambda: shown_windows() <= before, route.SHOW_S, "the menu to close")

    def listen_and_talk():
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")
        session.until(lambda: route.wall_shows_picture(w), route.VIDEO_S,
                   "the pane playing again")
        playing, recording = pulse.streams("sink-inputs"), pulse.streams("source-outputs")
        pane_menu(4)
        session.until(lambda: pulse.streams("sink-inputs") > playing, route.SHOW_S,
                   "the camera's sound playing (a new PulseAudio playback stream)")
        pane_menu(5)
        session.until(lambda: pulse.streams("source-outputs") > recording, route.SHOW_S,
                   "the talk recording (a new PulseAudio record stream)")
        # A while of talk, then both off again.
        time.sleep(2)
        pane_menu(5)
        pane_menu(4)

    def device_settings():
        w.click(route.device_item(w, "SN0001"))
        w.press(w.main_window, "DOWN.SETDEVICES")
        d = w.window("DownDlg.Title")
        w.press(d, "DOWN.SYSTEMSET")
        w.press(d, "DOWN.DEVBASICINFO")
        w.close(d)

    # (name, action, the step it needs)
    steps = [("start", start, None), ("sign-in", sign_in, None),
             ("open-camera", open_camera, None), ("play-recording", play_recording, None),
             ("listen-and-talk", listen_and_talk, "open-camera"),
             ("device-settings", device_settings, None)]
    if w.job.get("route") == "login":
        # Only the sign-in window, closed: the program's end without the
        # main window.
        steps = steps[:1]
    for name, action, needs in steps:
        if not session.step(name, action, needs) and name in ("start", "sign-in"):
            # Without the main window nothing after can be reached.
            break
    session.answer_alerts()


def quit_client(w, session, limit_s):
    """The main window (or the sign-in window) closed by the window
    manager; any question answered. True when the client ended within the
    limit; session.quit_given tells whether a window to close was there (a
    pane over the screen is left first, by Escape)."""
    session.quit_given = False
    for _ in range(3):
        if w.client is None or w.process.poll() is not None:
            break
        title = None
        for key in ("CorvaneDlg.TOESetTitle", "LoginDlg.CasinSystem"):
            if any(ui.norm(x.name) == ui.norm(w.t(key)) for x in w.client.windows()):
                title = w.t(key)
                break
        if title is not None:
            w.x._run(["xdotool", "search", "--name", "^%s$" % title, "windowactivate",
                      "--sync"])
            w.x.key("alt+F4")
            session.quit_given = True
            break
        w.x.key("Escape")
        time.sleep(2 * wait.SCALE)
    deadline = time.monotonic() + limit_s * wait.SCALE
    while time.monotonic() < deadline:
        if w.process.poll() is not None:
            return True
        try:
            session.answer_alerts()
        except Exception:
            pass
        time.sleep(0.5)
    return w.process.poll() is not None
