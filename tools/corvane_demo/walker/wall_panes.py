"""The video wall's panes judged as a person sees them: each shows a
picture, or says that it is free ("No video" on its background, as it
looked before anything was opened); a pane that shows neither is bound to a
device and has nothing to show (its background alone, or "Loading..." for
good).

The panes are found in the accessibility tree (the innermost blocks below
the wall); what they show is read from screenshots, and the texts a pane
holds as controls (its "Loading..." label) from the tree. Panes that cannot
be judged (none found where the wall shows, no free look learnt before the
first open) raise NotJudged: a look that finds nothing to look at passes
nothing."""

import os

from . import route, screen, ui, wait

# A picture's grey levels spread; a free pane's text on its background
# spreads far less (as route.wall_shows_picture judges the wall).
PICTURE_SPREAD = 0.08
# A free pane's middle, where it says "No video", against its look before
# anything was opened: the same pixels (the words alone are some hundreds).
FREE_PIXELS_CHANGED = 16
# The band of a pane's middle compared: its height in pixels.
BAND_PX = 40


class NotJudged(Exception):
    """The panes could not be judged; the message says why."""


class WallPanes:
    def __init__(self, w):
        self.w = w
        self.free = {}  # a pane's size: (the screenshot, its x, its y) when free
        self.opened = False  # set by the caller once it opened something in the wall
        self.count = 0

    def panes(self):
        """The showing panes, as (x, y, width, height) on the screen, each
        with the texts of the labels inside it."""
        wall = route.wall(self.w)
        box = ui.extents(wall)
        if not box:
            return []
        blocks = [acc for acc in ui.walk(wall) if ui.role(acc) == "filler" and acc is not wall]
        leaves = [b for b in blocks if not any(ui.role(c) == "filler" and ui.showing(c)
                                               for c in ui.children(b))]
        places = []
        for leaf in leaves:
            place = ui.extents(leaf)
            if place and place[2] * place[3] >= box[2] * box[3] // 100 and place not in places:
                places.append(place)
        labels = [(ui.extents(a), ui.norm(ui.text_of(a)))
                  for a in self.w.client.find_all(wall, ("label", "static"))]
        return [(place, [text for where, text in labels if text and where and inside(where, place)])
                for place in places]

    def learn_free(self):
        """How the free panes look, kept once: before anything is opened
        (after, a pane may be bound and its look is no free one)."""
        if self.free:
            return
        if self.opened:
            raise NotJudged("how a free pane looks was not learnt before the wall's first open")
        shot = os.path.join(self.w.job["work"], "wall-free.png")
        self.w.x.shot(shot)
        found = self.panes()
        if not found:
            raise NotJudged("no pane found in the wall where it shows, to learn how a free "
                            "one looks (see %s)" % os.path.basename(shot))
        for (x, y, wd, ht), _ in found:
            self.free.setdefault((wd, ht), (shot, x, y))

    def looks(self, shot, place):
        """"picture", "free" or "nothing": what a pane shows in a shot."""
        x, y, wd, ht = place
        if screen.region_spread(shot, x + 4, y + 4, wd - 8, ht - 8) > PICTURE_SPREAD:
            return "picture"
        known = self.free.get((wd, ht))
        if known is not None:
            free_shot, fx, fy = known
            band = min(BAND_PX, ht)
            if screen.pixels_changed_at(free_shot, (fx + wd // 8, fy + (ht - band) // 2),
                                        shot, (x + wd // 8, y + (ht - band) // 2),
                                        wd - wd // 4, band) <= FREE_PIXELS_CHANGED:
                return "free"
        return "nothing"

    def unshown(self, settle_s):
        """The panes that show neither a picture nor that they are free,
        once each had up to `settle_s` to settle (a pane opening says
        "Loading..." a while), described. Raises NotJudged without a free
        look learnt or without a pane found."""
        if not self.free:
            raise NotJudged("how a free pane looks was never learnt")
        self.count += 1
        shot = os.path.join(self.w.job["work"], "wall-panes-%d.png" % self.count)
        seen = []
        found = []

        def settled():
            self.w.x.shot(shot)
            seen[:] = self.panes()
            found[:] = [(place, texts) for place, texts in seen
                        if self.looks(shot, place) == "nothing"]
            return seen and not found
        wait.poll(settled, settle_s, step_s=1)
        if not seen:
            raise NotJudged("no pane found in the wall where it shows (see %s)"
                            % os.path.basename(shot))
        return ["pane at %d,%d %dx%d shows no picture and does not say it is free%s (see %s)"
                % (*place, "; it says %s" % " / ".join(repr(t) for t in texts) if texts else
                   ", nothing but its background", os.path.basename(shot))
                for place, texts in found]


def inside(inner, outer):
    x, y, wd, ht = inner
    ox, oy, owd, oht = outer
    return ox <= x and oy <= y and x + wd <= ox + owd and y + ht <= oy + oht
