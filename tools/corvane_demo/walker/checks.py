"""What a look at a screen finds mechanically, from the accessibility tree:
  - a window that reaches outside the screen;
  - a message box not centred on a window of the program (it shows at the
    screen's corner instead);
  - a control the keyboard reaches that has no name a screen reader says;
  - a picture button without a tooltip (a button too small to show its
    name as words is taken for a picture);
  - a label (a message box's text among them) whose text is cut: its first
    or last character lies outside the label, where Qt cuts it off (the
    characters' places come from the label's text interface; "…" that Qt
    draws in place of a cut tail is not in the text, so it is the places
    that tell)."""

import pyatspi

from . import ui

BUTTON_ROLES = ("push button", "toggle button")
# Roles of the controls whose text is checked for being cut.
TEXT_ROLES = ("label", "static")
# Roles whose focusable nodes are parts of another control (their owner
# carries the name) or texts that say themselves.
UNNAMED_PARTS = ("scroll bar", "viewport", "table cell", "table column header",
                 "table row header", "header", "panel", "page tab list", "menu bar")


def text_width_px(text):
    """About how wide `text` is in the program's font: Chinese characters a
    full em, others about half."""
    return sum(12 if ord(c) >= 0x2E80 else 7 for c in text)


def looks_like_picture(button):
    x, y, w, h = ui.extents(button) or (0, 0, 0, 0)
    name = ui.norm(button.name)
    return bool(name) and w > 0 and w < 0.7 * text_width_px(name)


def check_windows(client, screen_w, screen_h):
    faults = []
    windows = client.windows()
    for w in windows:
        box = ui.extents(w)
        if not box or box[2] <= 0 or box[3] <= 0:
            continue
        x, y, wd, ht = box
        if x < 0 or y < 0 or x + wd > screen_w or y + ht > screen_h:
            faults.append("window %r (%d,%d %dx%d) reaches outside the %dx%d screen"
                          % (ui.norm(w.name), x, y, wd, ht, screen_w, screen_h))
        if ui.role(w) == "alert":
            cx, cy = x + wd // 2, y + ht // 2
            owners = [o for o in windows if o is not w and ui.role(o) != "alert"]
            centred = False
            for o in owners:
                ob = ui.extents(o)
                if ob and abs(ob[0] + ob[2] // 2 - cx) <= 24 and abs(ob[1] + ob[3] // 2 - cy) <= 24:
                    centred = True
            if owners and not centred:
                faults.append("message box %r at (%d,%d) is not centred on its window"
                              % (ui.norm(w.name), x, y))
    return faults


def check_controls(window):
    faults = []
    for acc in ui.walk(window):
        r = ui.role(acc)
        if r in UNNAMED_PARTS:
            continue
        focusable = ui.has_state(acc, pyatspi.STATE_FOCUSABLE) and \
            ui.has_state(acc, pyatspi.STATE_SENSITIVE)
        name = ui.norm(acc.name)
        box = ui.extents(acc)
        if box and (box[2] <= 0 or box[3] <= 0):
            continue  # nothing of it shows
        if focusable and not name:
            faults.append("%s at %s is focusable without a name" % (r, box))
        if r in BUTTON_ROLES and name and not ui.norm(acc.description) and \
                looks_like_picture(acc):
            faults.append("picture button %r at %s has no tooltip" % (name, box))
    return faults


# A character may reach a pixel past its label (rounding, a glyph's
# overhang); a cut one lies a character's width or a line's height outside.
CUT_SLACK_PX = 2


def cut_text(label):
    """Why `label`'s text is cut, or None: its first and last shown
    characters must lie inside it."""
    box = ui.extents(label)
    if not box or box[2] <= 0 or box[3] <= 0:
        return None
    try:
        text = label.queryText()
        count = text.characterCount
        words = text.getText(0, count)
    except Exception:
        return None  # no text interface: nothing to measure
    shown = [i for i, c in enumerate(words) if not c.isspace()]
    if not shown:
        return None
    x, y, w, h = box
    for end, offset in (("first", shown[0]), ("last", shown[-1])):
        cx, cy, cw, ch = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        if cw <= 0 and ch <= 0:
            continue
        if cx < x - CUT_SLACK_PX or cy < y - CUT_SLACK_PX or \
                cx + cw > x + w + CUT_SLACK_PX or cy + ch > y + h + CUT_SLACK_PX:
            return ("label %r (%d,%d %dx%d) is cut: its %s character %r lies at "
                    "(%d,%d %dx%d)" % (ui.norm(words), x, y, w, h, end, words[offset],
                                       cx, cy, cw, ch))
    return None


def check_texts(window):
    faults = []
    for acc in ui.walk(window):
        if ui.role(acc) in TEXT_ROLES:
            fault = cut_text(acc)
            if fault:
                faults.append(fault)
    return faults


def check_screen(client, screen_w, screen_h):
    faults = check_windows(client, screen_w, screen_h)
    for w in client.windows():
        faults += ["%s: %s" % (ui.norm(w.name) or ui.role(w), f)
                   for f in check_controls(w) + check_texts(w)]
    return faults
