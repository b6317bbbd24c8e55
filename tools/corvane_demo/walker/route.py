"""The walk: every page and dialog of the client, reached as a person
reaches them, each kept as a named screenshot with what the checks found.

A step that cannot reach its screen is a failure (the walk goes on with the
next step once the windows it opened are closed); a fault the checks find is
reported, and fails the walk only under --strict."""

import os
import re
import time
import traceback

import pyatspi

from . import checks, lab, screen, texts, ui, wait

# How long the client may take to show a screen; generous, since the walk
# runs on busy machines (and CORVANE_WALK_SLOW stretches them all).
SHOW_S = 30
# Opening a device: link, first key frame, first picture.
VIDEO_S = 60


class StepFailed(Exception):
    pass


class Walk:
    def __init__(self, job, t, client_process):
        self.job = job
        self.t = t
        self.process = client_process
        self.width, self.height = job["width"], job["height"]
        self.display = job["display"]
        self.out = job["out"]
        self.tag = job["tag"]
        self.screens = []
        self.failures = []
        self.count = 0
        self.client = None
        self.route = None
        self.x = screen.Display(self.display, self.width, self.height)

    # ---- the client ------------------------------------------------------

    def connect(self):
        self.client = ui.Client(os.path.basename(self.job["bin_dir"] + "/corvane"),
                                limit_s=SHOW_S * 2)

    def alive(self):
        if self.process.poll() is not None:
            log = lab.read_text(os.path.join(self.job["work"], "corvane.log"))
            raise StepFailed("the client ended (exit status %s); the end of its log:\n%s"
                             % (self.process.returncode, "\n".join(log.splitlines()[-30:])))

    def window(self, key_or_pred=None, roles=("dialog", "frame", "window"), limit_s=SHOW_S):
        self.alive()
        name = self.t(key_or_pred) if isinstance(key_or_pred, str) else key_or_pred
        return self.client.window(name, roles, limit_s)

    def control(self, root, roles, key=None, name=None, limit_s=SHOW_S):
        """A showing control below `root` named by a language key (or a
        given name or predicate)."""
        self.alive()
        wanted = self.t(key) if key else name
        return self.client.wait_for(root, roles, wanted, limit_s,
                                    "%s %r" % (roles, key or name))

    def press(self, root, key=None, name=None, roles=checks.BUTTON_ROLES):
        """Presses a control; one without a press action is clicked."""
        acc = self.control(root, roles, key, name)
        if ui.can_press(acc):
            ui.press(acc)
        else:
            self.click(acc)

    def click(self, acc, double=False):
        x, y = ui.centre(acc)
        self.x.click(x, y, double=double)

    # ---- screens ---------------------------------------------------------

    def shot(self, name, file=None, faults=()):
        """A settled screenshot of the whole screen and what the checks find,
        with `faults` the step found itself; kept as <tag>-<number>-<name>.png
        unless `file` names it."""
        self.alive()
        self.count += 1
        file = file or "%s-%02d-%s.png" % (self.tag, self.count, name)
        path = os.path.join(self.out, file)
        self.x.settle(path)
        self.dump_tree(path)
        faults = list(faults) + checks.check_screen(self.client, self.width, self.height)
        self.screens.append({"name": name, "file": file, "faults": faults})
        return path

    def dump_tree(self, shot_path):
        """With CORVANE_WALK_DUMP set, the accessibility tree beside a shot
        (for a person writing a new step)."""
        if os.environ.get("CORVANE_WALK_DUMP") and self.client:
            with open(shot_path[:-4] + ".tree.txt", "w") as f:
                for window in self.client.windows():
                    ui.dump(window, f)

    def step(self, name, action, required=True):
        """Runs one step; a failure is kept (with a screenshot of where the
        walk stood) and the windows it left open are closed."""
        try:
            action()
            return True
        except Exception as e:
            path = os.path.join(self.out, "%s-failed-%s.png" % (self.tag, name))
            try:
                self.x.shot(path)
                self.dump_tree(path)
            except Exception:
                path = None
            self.failures.append({"step": name, "required": required,
                                  "error": "%s: %s" % (type(e).__name__, e),
                                  "trace": traceback.format_exc(), "shot": path})
            self.close_extra_windows()
            return False

    def main_window(self):
        return self.window(lambda n: n == ui.norm(self.t("CorvaneDlg.TOESetTitle")))

    def close(self, window):
        """Closes a window as a person does: Escape, else the window
        manager's close (Alt+F4)."""
        self.x.key("Escape")
        if wait.poll(lambda: not ui.showing(window) or window not in self.client.windows(), 3):
            return
        self.x.key("alt+F4")
        self.client.gone(window)

    def close_extra_windows(self):
        """Closes every window but the main and login ones (message boxes,
        dialogs; a menu, which the tree does not list, takes the first
        Escape), so the next step starts from where the walk stood."""
        if self.client is None:
            return
        self.x.key("Escape")
        keep = {ui.norm(self.t("CorvaneDlg.TOESetTitle")), ui.norm(self.t("LoginDlg.CasinSystem"))}
        for window in self.client.windows():
            if ui.norm(window.name) not in keep:
                try:
                    self.close(window)
                except Exception:
                    pass


# ---- the route -------------------------------------------------------------
#
# Each step says on which routes it runs: "short" (the main pages, in CI),
# "full" (every page and dialog) and "demo" (./run.sh's two pictures).

SHORT, FULL, DEMO = "short", "full", "demo"


def on(w, *routes):
    return w.route in routes


def login_dialog(w):
    return w.window("LoginDlg.CasinSystem")


def fill_login(w, password):
    d = login_dialog(w)
    ui.set_text(w.control(d, "text", "Login.FOTusr"), lab.USER)
    ui.set_text(w.control(d, "password text", "Login.FOTpwd"), password)
    w.control(d, checks.BUTTON_ROLES, "LoginDlg.BtnLogin")
    return d


def login_screens(w):
    def empty():
        w.control(lambda: login_dialog(w), checks.BUTTON_ROLES, "LoginDlg.BtnLocal")
        w.shot("login")

    def panel(link_key, field_key, shot):
        def go():
            w.press(lambda: login_dialog(w), link_key, roles=("link", "push button", "filler"))
            w.control(lambda: login_dialog(w), ("text", "password text"), field_key)
            w.shot(shot)
            w.press(lambda: login_dialog(w), "LoginDlg.BtnCancel")
            w.control(lambda: login_dialog(w), "text", "Login.FOTusr")
        return go

    def wrong_password():
        d = fill_login(w, lab.WRONG_PASSWORD)
        w.press(d, "LoginDlg.BtnLogin")
        box = w.window(None, roles=("alert",))
        w.shot("message-wrong-password")
        w.press(box, name=lambda n: bool(n))
        w.client.gone(box)

    def log_in():
        d = fill_login(w, lab.PASSWORD)
        w.shot("login-filled", file="corvane_login.png" if on(w, DEMO) else None)
        w.press(d, "LoginDlg.BtnLogin")
        w.main_window()

    if on(w, SHORT, FULL):
        w.step("login", empty)
    if on(w, FULL):
        w.step("login-register",
               panel("Login.ErErRegist", "Login.FOTregemail", "login-register"))
        w.step("login-find-password",
               panel("Login.ErErForPwd", "Login.FOTfindEmail", "login-find-password"))
        w.step("message-wrong-password", wrong_password)
    if not w.step("log-in", log_in):
        raise StepFailed("no login: the main window's screens cannot be reached")


def device_item(w, serial):
    """The device list's entry of a device, by its serial number."""
    w.alive()
    return w.client.wait_for(w.main_window, "list item", lambda n: serial in n, SHOW_S,
                             "%s in the device list" % serial)


def wall(w):
    """The video wall (the live panel)."""
    names = {ui.norm(w.t("CENTER.WALL"))}
    return w.control(w.main_window, "filler", name=lambda n: n in names)


def wall_shows_picture(w):
    """True once the wall shows a picture rather than a flat colour. Judged
    above the middle: while a device opens, the middle holds "No video" and
    the loading box, which are no picture."""
    x, y, wd, ht = ui.extents(wall(w))
    probe = os.path.join(w.job["work"], "wall-probe.png")
    w.x.shot(probe)
    return screen.region_spread(probe, x + wd // 4, y + ht // 8, wd // 2, ht // 4) > 0.08


def full_screen_window(w):
    """A showing window of the client that covers the whole screen (a pane in
    full screen), or None."""
    for window in w.client.windows():
        if ui.extents(window) == (0, 0, w.width, w.height):
            return window
    return None


def about_title(w):
    """The About box's title, which is its button's name too: the menu
    text without its mnemonic and dots."""
    title = w.t("CorvaneDlg.About")
    for mark in ("(&A)", "..."):
        title = title.replace(mark, "")
    return ui.norm(title)


class PaneOverScreen:
    """The playing pane taken over the whole screen by a double click, and
    judged from what the screen shows, not only from what the client says of
    its windows: over the screen the picture covers where the main window
    showed (not a flat colour, not the main window); back in the wall the
    picture shows there again. A screen that shows otherwise is a fault."""

    def __init__(self, w):
        self.w = w
        x, y, wd, ht = ui.extents(wall(w))
        self.centre = (x + wd // 2, y + ht // 2)
        self.before = os.path.join(w.job["work"], "pane-before.png")
        self.probe = os.path.join(w.job["work"], "pane-probe.png")
        w.x.shot(self.before)
        # Below the wall the main window shows its device list; over the
        # screen the pane shows the picture there.
        self.band = (0, y + ht, w.width, w.height - y - ht)

    def full_screen_fault(self):
        w = self.w
        if not full_screen_window(w):
            return "no window of the client covers the screen"
        w.x.shot(self.probe)
        if screen.region_spread(self.probe, w.width // 4, w.height // 4,
                                w.width // 2, w.height // 2) <= 0.08:
            return "the screen shows a flat colour, not the camera's picture"
        if screen.region_difference(self.before, self.probe, *self.band) < 0.1:
            return "the main window still shows below the wall, not the camera's picture"
        return None

    def back_fault(self):
        if full_screen_window(self.w):
            return "a window of the client still covers the screen"
        if not wall_shows_picture(self.w):
            return "the wall shows no picture where the pane was"
        return None

    def judged(self, name, fault_of):
        """The screen once it is right, or at the limit with what is wrong."""
        last = []

        def right():
            last[:] = [fault_of()]
            return last[0] is None
        wait.poll(right, SHOW_S)
        self.w.shot(name, faults=[f for f in last if f])

    def enter(self, name):
        self.w.x.click(*self.centre, double=True)
        self.judged(name, self.full_screen_fault)


def pane_screens(w):
    """A double click on the playing pane takes it over the whole screen; a
    second double click, or Escape, brings it back into the wall."""
    pane = PaneOverScreen(w)
    pane.enter("pane-full-screen")
    w.x.click(w.width // 2, w.height // 2, double=True)
    pane.judged("pane-back", pane.back_fault)
    pane.enter("pane-full-screen-again")
    w.x.key("Escape")
    pane.judged("pane-back-escape", pane.back_fault)


def pane_close_screens(w):
    """The window manager's close (Alt+F4) on the pane over the screen is the
    person leaving full screen: the pane is back in the wall with its
    picture, and the client goes on."""
    pane = PaneOverScreen(w)
    pane.enter("pane-full-screen-alt-f4")
    w.x.key("alt+F4")
    pane.judged("pane-back-alt-f4", pane.back_fault)


def pane_about_screens(w):
    """A modal window of the main window opened while the pane is over the
    screen (the About box, pressed by its name as a screen reader does): the
    pane comes back into the wall first and the box shows over the main
    window, where the screen showed the pane's picture; closed, the wall
    shows the picture."""
    pane = PaneOverScreen(w)
    pane.enter("pane-full-screen-about")
    over = os.path.join(w.job["work"], "pane-over.png")
    w.x.shot(over)
    title = about_title(w)
    w.press(w.main_window, name=lambda n: ui.norm(n) == title)
    box = w.window(lambda n: ui.norm(n) == title)

    def box_fault():
        if full_screen_window(w):
            return "a window of the client still covers the screen"
        box_place = ui.extents(box)
        if not box_place:
            return "the About box has no place on the screen"
        w.x.shot(pane.probe)
        if screen.region_difference(over, pane.probe, *box_place) < 0.1:
            return "the screen shows the pane's picture where the About box is"
        return None
    pane.judged("pane-about-box", box_fault)
    w.close(box)
    pane.judged("pane-back-about", pane.back_fault)


# The device settings window's groups and the pages of each, by the
# language keys of their buttons.
DEVICE_SETTINGS_PAGES = [
    ("DOWN.SYSTEMSET", ["DOWN.DEVBASICINFO", "DOWN.DEVBASICSET", "DOWN.TIMESET", "DOWN.INITSET"]),
    ("DOWN.INTERNERSET", ["DOWN.LANSET"]),
    ("DOWN.VIDEOPARAMSET", ["DOWN.SetDevAlarmType", "Slider.FrameSet", "Down.SDPlanSet"]),
    ("DOWN.StoreApply", ["DOWN.StoreSet", "DOWN.SETMESSAGE"]),
]


def live_screens(w):
    def live():
        device_item(w, "SN0001")
        w.shot("main-live")

    def video():
        # The list tests each device first; a device opens once reachable.
        wait.until(lambda: "..." not in ui.norm(device_item(w, "SN0001").name), SHOW_S,
                   "SN0001's connection test")
        w.click(device_item(w, "SN0001"), double=True)
        wait.until(lambda: wall_shows_picture(w), VIDEO_S, "a picture on the video wall")
        w.shot("main-live-video", file="corvane_main.png" if on(w, DEMO) else None)

    def camera_menu():
        # A menu is a pop-up, which the accessibility tree does not list
        # among the windows: the walk sees it open on the screen, where the
        # button's click puts it.
        button = w.control(w.main_window, checks.BUTTON_ROLES, "CENTER.DEVSET")
        x, y = ui.centre(button)
        area = (max(0, x - 160), max(0, y - 160), 320, 320)
        before = w.x.region_signature(*area)
        w.click(button)
        wait.until(lambda: w.x.region_signature(*area) != before, SHOW_S, "the camera menu")
        w.shot("camera-menu")
        w.x.key("Escape")

    def layout_menu():
        # The layout chosen in the camera menu is checked there, and the
        # device list's layout button shows it: 3 * 3 chosen, the menu
        # opened again on its layouts.
        button = w.control(w.main_window, checks.BUTTON_ROLES, "CENTER.DEVSET")

        def open_layouts():
            x, y = ui.centre(button)
            area = (max(0, x - 160), max(0, y - 160), 320, 320)
            before = w.x.region_signature(*area)
            w.click(button)
            wait.until(lambda: w.x.region_signature(*area) != before, SHOW_S, "the camera menu")
            # Its fourth entry holds the layouts.
            for key in ("Down", "Down", "Down", "Down", "Right"):
                w.x.key(key)
                time.sleep(0.2 * wait.SCALE)

        open_layouts()
        for key in ("Down", "Down", "Return"):
            w.x.key(key)
            time.sleep(0.2 * wait.SCALE)
        open_layouts()
        w.shot("camera-menu-layout")
        w.x.key("Escape")
        w.x.key("Escape")
        # Back to one pane (the submenu opens on its first entry) for the
        # steps after this one.
        open_layouts()
        w.x.key("Return")

    def channels():
        w.click(device_item(w, "NVR0040"))
        # The picker's first channel button: "1" and the word for channel.
        # The recorder has 40 channels, and the picker offers it the first
        # 32: the button can be pressed.
        first = w.control(w.main_window, checks.BUTTON_ROLES, name=lambda n: re.match(r"1\D", n))
        wait.until(lambda: ui.has_state(first, pyatspi.STATE_SENSITIVE), SHOW_S,
                   "the recorder's first channel to be offered")
        w.shot("channel-picker")

    if on(w, SHORT, FULL):
        w.step("main-live", live)
    w.step("main-live-video", video)
    if on(w, SHORT, FULL):
        w.step("pane-full-screen", lambda: pane_screens(w))
        w.step("pane-alt-f4", lambda: pane_close_screens(w))
        w.step("pane-about-box", lambda: pane_about_screens(w))
    def device_settings():
        w.click(device_item(w, "SN0001"))
        w.press(w.main_window, "DOWN.SETDEVICES")
        d = w.window("DownDlg.Title")
        for group, pages in DEVICE_SETTINGS_PAGES:
            w.press(d, group)
            for page in pages:
                w.press(d, page)
                w.shot("device-settings-" + page.split(".")[-1].lower())
                if page == "DOWN.INITSET":
                    init_questions(d)
        w.close(d)

    def init_questions(d):
        """The questions before a factory reset and an SD card's format,
        each answered No."""
        for key, shot in (("InitSet.BEShuifu", "message-factory-reset"),
                          ("InitDevInfo.SDinitIn", "message-format-sd")):
            w.press(d, key)
            box = w.window(None, roles=("alert",))
            w.shot(shot)
            w.press(box, name=lambda n: n in texts.answers(w.t, "No"))
            w.client.gone(box)

    def add_device():
        # Adding a device is done on the settings page's device tab. Its LAN
        # list's count says that it searches until the search ends, then
        # what the search found.
        w.press(w.main_window, "DOWN.ADDDEVICE")
        w.control(w.main_window, "text", "SETALL.DEVSTANAME")
        w.shot("add-device")
        found = ui.norm(w.t("LeftFrame.WEWtotal"))
        w.control(w.main_window, "label", name=lambda n: n.startswith(found))
        w.shot("add-device-searched")
        w.press(w.main_window, "LEFTTOP.HOMEPAGES")

    def delete_device():
        w.click(device_item(w, "SN0004"))
        w.press(w.main_window, "DOWN.DELDEVICE")
        box = w.window(None, roles=("alert",))
        w.shot("message-delete-device")
        w.press(box, name=lambda n: n in texts.answers(w.t, "No"))
        w.client.gone(box)

    if on(w, FULL):
        w.step("camera-menu", camera_menu)
        w.step("camera-menu-layout", layout_menu)
    if on(w, SHORT, FULL):
        w.step("channel-picker", channels)
    if on(w, FULL):
        w.step("device-settings", device_settings)
        w.step("add-device", add_device)
        w.step("message-delete-device", delete_device)


def page_screens(w):
    def page(button_key, shot, then=None):
        def go():
            w.press(w.main_window, button_key)
            if then:
                then()
            w.shot(shot)
        return go

    def first_item(list_key):
        """The first entry of the page's list named by `list_key`, once the
        page has listed its folder."""
        listing = w.control(w.main_window, "list", list_key)
        return w.client.wait_for(listing, "list item", None, SHOW_S, "an entry in " + list_key)

    def chosen(list_key):
        return lambda: w.click(first_item(list_key))

    # The walk's own photo of the live camera; the recording is the one
    # walk-client put in the folder.
    def take_photo():
        w.press(w.main_window, "DOWN.TAKEPHOTOS")

    w.step("take-photo", take_photo)
    w.step("recordings", page("LEFTTOP.SEEVIDEOS", "recordings"))
    w.step("recordings-chosen", page("LEFTTOP.SEEVIDEOS", "recordings-chosen",
                                     chosen("SEEVIDEOS.STAVIDEOS")))
    if on(w, FULL):
        w.step("recordings-device", page("SeeVideos.RemotePlayback", "recordings-device"))
    w.step("snapshots", page("LEFTTOP.SEEPHOTOS", "snapshots"))
    w.step("snapshots-chosen", page("LEFTTOP.SEEPHOTOS", "snapshots-chosen",
                                    chosen("LEFTTOP.SEEPHOTOS")))
    w.step("settings", page("LEFTTOP.ALLDEVSET", "settings"))
    if on(w, FULL):
        w.step("settings-general", page("SETALL.BASICSET", "settings-general"))
        w.step("settings-messages", page("SETALL.LOOKINFO", "settings-alarm-messages"))
        w.step("settings-system-messages",
               page("SETALL.SysInfo", "settings-system-messages"))
    w.step("cloud", page("RightTop.Yun", "cloud"))
    if on(w, FULL):
        w.step("cloud-plan", page("Cloud.PlanTab", "cloud-plan"))
    w.step("back-to-live", lambda: w.press(w.main_window, "LEFTTOP.HOMEPAGES"))


def run(w, route_name):
    w.route = route_name
    w.connect()
    login_screens(w)
    live_screens(w)
    if on(w, SHORT, FULL):
        page_screens(w)
