"""The refused-thread sweep's scripted session: start, sign in, open a
camera in the wall, play a local recording, switch the playing pane's sound
on, talk on it a while, switch the sound off, open the device settings and
close them, quit by the window manager's close. A step may fail (the work
whose thread was refused fails); the session goes on with the next one as
long as the client answers, and then tries every step that failed once more,
which must work: the one refused start is past, and a client that went on
must have recovered from it. After each try of the camera's open the wall's
panes are judged as a person sees them: each shows a picture or says it is
free.

Whether the client answers is asked of it directly (an accessibility call
with its own limit): a step that only waited in vain does not make a hang."""

import os
import time

import pyatspi

from . import checks, lab, route, texts, ui, wait, wall_panes

# Where a device tile's status icon lies, from the tile's top-left corner
# (the zone a double click re-tests an offline device in).
STATUS_ICON = (248, 15)
# How long an accessibility call may go unanswered before the client is
# taken for hung; generous, since a loaded machine answers late.
ANSWER_S = 30
# How long a retry waits for the device list: a list that could not be
# loaded is asked for again at growing pauses (2, 4, 8, 16, 32 s, then
# every 60 s), and the first try's failure may have been late.
LIST_RETRY_S = 90


def message_boxes(w):
    """The client's message boxes that show."""
    return [b for b in w.client.windows() if ui.role(b) == "alert"]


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
    """The steps, each kept with its first try and, when that failed, its
    retry; alerts the client shows on the way are read and answered as a
    person would."""

    def __init__(self, w, pulse):
        self.w = w
        self.pulse = pulse
        self.steps = []  # {"step", "needs", the first try's fields, "retry": {...}}
        self.actions = {}  # a step's name: (action, after)
        self.alerts = []
        self.waits = []  # the current try's waits: (what, seconds)
        self.quit_given = None
        self.retrying = False  # the failed steps' second tries have begun

    def until(self, condition, limit_s, what):
        """wait.until, its time kept with the try."""
        began = time.monotonic()
        try:
            return wait.until(condition, limit_s, what)
        finally:
            self.waits.append("%s: %.1f s" % (what, time.monotonic() - began))

    def worked(self, name):
        """True when the step `name` worked, at its first try or its retry."""
        return any(s["step"] == name and (s["ok"] or s.get("retry", {}).get("ok"))
                   for s in self.steps)

    def step(self, name, action, needs=(), after=None):
        """A step's first try; one whose `needs` steps did not all work is
        not tried (it would only wait out its limits). `after(try)` judges
        more once the try's alerts are answered."""
        record = {"step": name, "needs": list(needs)}
        self.steps.append(record)
        self.actions[name] = (action, after)
        missing = [n for n in needs if not self.worked(n)]
        if missing:
            record.update(ok=False, error="not tried: %s failed" % missing[0], seconds=0,
                          waits=[], alerts=[])
            return False
        self.attempt(record, name, "", action, after)
        return record["ok"]

    def retry_failed(self):
        """Every step that failed is tried once more, in order: by now
        nothing is refused any more (one start only is), so each must work.
        A step waits for the steps it needs: one of them that did not
        recover leaves it untried."""
        self.retrying = True
        for record in self.steps:
            if record["ok"]:
                continue
            name = record["step"]
            action, after = self.actions[name]
            retry = record["retry"] = {}
            missing = [n for n in record["needs"] if not self.worked(n)]
            if missing:
                retry.update(ok=False, error="not tried: %s did not recover" % missing[0],
                             not_tried=True, seconds=0, waits=[], alerts=[])
                continue
            self.attempt(retry, name, "-retry", action, after)

    def attempt(self, record, name, suffix, action, after):
        """One try of a step, its outcome filled into `record` (kept even
        when the client hangs or ends on the way, which is raised)."""
        started = time.monotonic()
        self.waits = []
        record.update(ok=False, error="cut short: the client hung or ended", seconds=0,
                      waits=self.waits, alerts=[])
        ok, error = True, None
        try:
            action()
        except (ClientHung, ClientEnded):
            # Judged as a hang or an end, not as the step's failure.
            record.update(cut=True, seconds=round(time.monotonic() - started, 1))
            raise
        except Exception as e:
            ok, error = False, "%s: %s" % (type(e).__name__, str(e).splitlines()[0] if str(e)
                                           else "")
        if not ok:
            self.keep_screen("failed-%s%s" % (name, suffix))
        record.update(ok=ok, error=error, seconds=round(time.monotonic() - started, 1))
        if self.w.process.poll() is not None:
            raise ClientEnded()
        responsive(self.w)
        if not ok:
            record["alerts"] = self.answer_alerts()
            self.w.close_extra_windows()
        if after is not None:
            after(record)

    def keep_screen(self, stem):
        """Where the session stood, for a person to look at."""
        shot = os.path.join(self.w.job["work"], stem + ".png")
        try:
            self.w.x.shot(shot)
            with open(shot[:-4] + ".windows.txt", "w") as f:
                for window in self.w.client.windows() if self.w.client else []:
                    f.write("%s %r %s\n" % (ui.role(window), window.name, ui.extents(window)))
        except Exception:
            pass

    def answer_alerts(self):
        """Reads each message box that shows and takes its first answer
        (OK, or Yes to go on); the words read."""
        w = self.w
        read = []
        for _ in range(5):
            boxes = message_boxes(w)
            if not boxes:
                break
            box = boxes[0]
            words = " / ".join(ui.norm(ui.text_of(a)) for a in
                               w.client.find_all(box, ("label", "static"))) or ui.norm(box.name)
            read.append(words)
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
        self.alerts.extend(read)
        return read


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
        # A retry after a sign-in that ended late finds the main window.
        if any(ui.norm(x.name) == ui.norm(t("CorvaneDlg.TOESetTitle"))
               for x in w.client.windows()):
            return
        d = route.fill_login(w, lab.PASSWORD)
        w.press(d, "LoginDlg.BtnLogin")
        w.main_window()

    wall = wall_panes.WallPanes(w)
    reached = {}  # the current try of the camera's open: whether it reached the wall

    def tested():
        return "..." not in ui.norm(route.device_item(w, "SN0001").name)

    def tile_shown():
        return w.client.find(w.main_window(), "list item", lambda n: "SN0001" in n)

    def no_box(where):
        """A message box that shows ends the try: the list could not be
        loaded, or other work failed, and said so (the box is read and
        answered with the try's alerts). Over the wall it would spoil how
        a free pane looks, and it takes the double click."""
        if message_boxes(w):
            raise RuntimeError("a message box shows %s" % where)

    def device_list(limit_s):
        """Waits for SN0001's tile; a message box ends the wait."""
        session.until(lambda: message_boxes(w) or tile_shown(), limit_s,
                      "SN0001 in the device list")
        no_box("where SN0001's tile was waited for")

    def open_camera():
        reached.clear()
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")
        # A retry gives the client's own asks for the list their time.
        device_list(LIST_RETRY_S if session.retrying else route.SHOW_S)
        session.until(tested, route.SHOW_S, "SN0001's connection test")
        offline = ui.norm(t("Down.StateOffline"))
        if session.retrying and ui.norm(route.device_item(w, "SN0001").name).endswith(offline):
            # As the client says of an offline device: its status icon tests
            # it again (a refused start may have failed its last test).
            x, y, _, _ = ui.extents(route.device_item(w, "SN0001"))
            w.x.click(x + STATUS_ICON[0], y + STATUS_ICON[1], double=True)
            session.until(lambda: tested() and not ui.norm(
                route.device_item(w, "SN0001").name).endswith(offline),
                          route.SHOW_S, "SN0001 online after its test")
        # How a free pane looks, before anything was opened in the wall. A
        # look that fails is no failure of the open: the panes' judgement
        # after the try says why they could not be judged.
        no_box("before the open")
        reached["wall"] = True
        try:
            wall.learn_free()
        except Exception as e:
            reached["unlearnt"] = "%s: %s" % (type(e).__name__, e)
        wall.opened = True
        w.click(route.device_item(w, "SN0001"), double=True)
        # A message box ends the wait: the open failed and said so (the box
        # is read and answered with the try's alerts).
        session.until(lambda: route.wall_shows_picture(w) or message_boxes(w), route.VIDEO_S,
                      "a picture on the video wall")
        if not route.wall_shows_picture(w):
            raise RuntimeError("the open failed: a message box instead of a picture")

    def judge_panes(attempt):
        """Every pane of the wall shows a picture or says it is free: a
        pane that shows neither is bound to the camera with nothing to show
        (a fault when no message box said the open failed). Panes that
        cannot be judged are the try's fault, with the reason; a try that
        ended before it reached the wall opened nothing there."""
        if not reached.get("wall"):
            attempt["panes_not_due"] = "the try ended before it reached the wall"
            return
        try:
            if "unlearnt" in reached:
                raise wall_panes.NotJudged("how a free pane looks was not learnt: " +
                                           reached["unlearnt"])
            attempt["panes_unshown"] = wall.unshown(route.SHOW_S if attempt["ok"] else 5)
        except wall_panes.NotJudged as e:
            attempt["panes_not_judged"] = str(e)
        except Exception as e:
            attempt["panes_not_judged"] = "%s: %s" % (type(e).__name__, e)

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
        them, which the accessibility tree does not list), by id."""
        out = w.x._run(["xdotool", "search", "--onlyvisible", "--class", "corvane"]).stdout
        return set(out.decode().split())

    def window_at_pointer():
        out = w.x._run(["xdotool", "getmouselocation", "--shell"]).stdout.decode()
        return dict(line.split("=", 1) for line in out.split() if "=" in line).get("WINDOW")

    def new_menu(before):
        """The menu's window: a menu pops up under the pointer. Counting the
        windows shown would not tell: a tooltip shown before the click hides
        as the pointer moves to the pane, and one may show beside it after."""
        window = window_at_pointer()
        return window if window not in before and window in shown_windows() else None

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
        menu = session.until(lambda: new_menu(before), route.SHOW_S, "the pane's menu")
        w.x._run(["xdotool", "key", "--delay", "100", *(["Down"] * downs), "Return"])
        session.until(lambda: menu not in shown_windows(), route.SHOW_S, "the menu to close")

    def live_pane():
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")
        session.until(lambda: route.wall_shows_picture(w), route.VIDEO_S,
                      "the pane playing again")

    def toggle(downs, kind, more, what):
        """The pane's menu entry `downs` toggled, until the PulseAudio
        streams of `kind` are more (`more`) or fewer than before."""
        before = pulse.streams(kind)
        pane_menu(downs)
        session.until(lambda: (pulse.streams(kind) > before) if more else
                      (pulse.streams(kind) < before), route.SHOW_S, what)

    # Sound and talk are toggles: each step switches one thing once and
    # checks it, so that a retry does not undo what a first try did, and a
    # toggle the client keeps on after a refused start is caught by the
    # retry (which then switches it off).
    def listen_on():
        live_pane()
        toggle(4, "sink-inputs", True,
               "the camera's sound playing (a new PulseAudio playback stream)")

    def talk():
        live_pane()
        toggle(5, "source-outputs", True, "the talk recording (a new PulseAudio record stream)")
        # A while of talk, then off again.
        time.sleep(2)
        toggle(5, "source-outputs", False, "the talk's record stream to end")

    def listen_off():
        live_pane()
        toggle(4, "sink-inputs", False, "the camera's sound to end (its playback stream gone)")

    def device_settings():
        # From the live page, whichever step ran last.
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")
        w.click(route.device_item(w, "SN0001"))
        w.press(w.main_window, "DOWN.SETDEVICES")
        d = w.window("DownDlg.Title")
        w.press(d, "DOWN.SYSTEMSET")
        w.press(d, "DOWN.DEVBASICINFO")
        w.close(d)

    # (name, action, the steps it needs, what is judged after each try)
    steps = [("start", start, (), None), ("sign-in", sign_in, ("start",), None),
             ("open-camera", open_camera, ("sign-in",), judge_panes),
             ("play-recording", play_recording, ("sign-in",), None),
             ("listen-on", listen_on, ("open-camera",), None),
             ("talk", talk, ("open-camera",), None),
             ("listen-off", listen_off, ("listen-on",), None),
             ("device-settings", device_settings, ("sign-in",), None)]
    if w.job.get("route") == "login":
        # Only the sign-in window, closed: the program's end without the
        # main window.
        steps = steps[:1]
    for name, action, needs, after in steps:
        session.step(name, action, needs, after)
    session.answer_alerts()
    # The client went on: what failed must work now.
    session.retry_failed()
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
