"""The client as AT-SPI shows it: windows, controls found by role and the
name a person reads (or a screen reader says), presses and typing.

Only what is showing counts: a hidden page's children may still call
themselves showing, so every search prunes at the first node that is not."""

import re

import pyatspi

from . import wait


def norm(text):
    """A name as compared: mnemonics dropped, runs of blanks as one."""
    return re.sub(r"\s+", " ", (text or "").replace("&", "")).strip()


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except Exception:
        return False


def extents(acc):
    """(x, y, w, h) on the screen, or None."""
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except Exception:
        return None


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return ""


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(root, depth_limit=40):
    """Every showing node below `root` (itself included), depth first."""
    stack = [(root, 0)]
    while stack:
        acc, depth = stack.pop()
        if acc is None or not showing(acc):
            continue
        yield acc
        if depth < depth_limit:
            stack.extend((c, depth + 1) for c in reversed(children(acc)))


def matches(acc, roles, name):
    if roles and role(acc) not in roles:
        return False
    if name is None:
        return True
    if callable(name):
        return name(norm(acc.name))
    return norm(acc.name) == norm(name)


class Client:
    """The running client's accessibility tree."""

    def __init__(self, app_name, limit_s=60):
        self.app = wait.until(lambda: self._find_app(app_name), limit_s,
                              "the client on the accessibility bus")

    @staticmethod
    def _find_app(app_name):
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == app_name:
                    return app
        except Exception:
            return None
        return None

    def refresh(self):
        try:
            self.app.clear_cache()
        except Exception:
            pass

    def windows(self):
        """The showing top-level windows (dialogs, frames, menus)."""
        self.refresh()
        return [w for w in children(self.app) if showing(w)]

    def window(self, name=None, roles=("dialog", "frame", "window"), limit_s=30,
               what=None):
        """Waits for a showing window of one of `roles` named `name` (a text,
        a predicate, or None for any)."""
        def look():
            for w in self.windows():
                if matches(w, roles, name):
                    return w
            return None
        return wait.until(look, limit_s, what or "window %r" % (name,))

    def find(self, root, roles, name=None):
        """The first showing control below `root` of one of `roles` whose
        name is `name` (text or predicate), or None."""
        if isinstance(roles, str):
            roles = (roles,)
        for acc in walk(root):
            if matches(acc, roles, name):
                return acc
        return None

    def find_all(self, root, roles, name=None):
        if isinstance(roles, str):
            roles = (roles,)
        return [acc for acc in walk(root) if matches(acc, roles, name)]

    def wait_for(self, root_of, roles, name=None, limit_s=30, what=None):
        """Waits for `find(root_of(), roles, name)`; `root_of` is called each
        time (a window may be replaced)."""
        def look():
            self.refresh()
            root = root_of() if callable(root_of) else root_of
            return self.find(root, roles, name) if root is not None else None
        return wait.until(look, limit_s, what or "%s %r" % (roles, name))

    def gone(self, window, limit_s=30, what="a window to close"):
        wait.until(lambda: not showing(window) or window not in self.windows(), limit_s, what)


PRESS_ACTIONS = ("Press", "press", "click", "Toggle", "toggle", "activate")


def action_names(acc):
    try:
        action = acc.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def can_press(acc):
    return any(a in PRESS_ACTIONS for a in action_names(acc))


def press(acc):
    """Runs the control's press (or click, or toggle) action."""
    names = action_names(acc)
    for wanted in PRESS_ACTIONS:
        if wanted in names:
            acc.queryAction().doAction(names.index(wanted))
            return
    raise RuntimeError("%s %r has no press action (%s)" % (role(acc), acc.name, names))


def set_text(acc, text):
    acc.queryEditableText().setTextContents(text)


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return acc.name or ""


def centre(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2



def dump(acc, out, depth=0):
    """The showing tree below `acc` as indented lines (for a person finding
    the names a new step needs)."""
    if not showing(acc):
        return
    out.write("%s%s %r desc=%r %s\n" % ("  " * depth, role(acc), acc.name, acc.description,
                                        extents(acc)))
    for c in children(acc):
        dump(c, out, depth + 1)
