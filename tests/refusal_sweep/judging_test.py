"""The refused-thread sweep's judgements that need no client: a moment that
refused nothing (but a numbered one past the session's starts), and the
wall's panes that cannot be judged, are faults."""

import os
import tempfile
import unittest

from walker import moments, refusal_session, starts, wall_panes


def log_of(count, refused_at=None, first=1):
    """A session's log of `count` starts, the lines from start `first` on
    (the preload numbers the starts it made before it could log them)."""
    return [starts.Start(i, i == refused_at, "main", []) for i in range(first, count + 1)]


class UnmadeMoments(unittest.TestCase):
    def test_a_named_moment_that_refused_nothing_is_a_fault(self):
        for moment in ("at:NoSuchThing", "at:NoSuchThing@login", "at:libveltro!libhalvex#3"):
            fault = moments.unmade(moment, log_of(120))
            self.assertIsNotNone(fault, moment)
            self.assertTrue(fault.startswith("named moment refused nothing: " + moment), fault)

    def test_a_numbered_moment_inside_the_starts_that_refused_nothing_is_a_fault(self):
        for moment, log, made in (("40", log_of(120), 120), ("1", log_of(1), 1),
                                  ("120", log_of(120), 120), ("38@login", log_of(38), 38),
                                  ("119", log_of(120, first=3), 120)):
            fault = moments.unmade(moment, log)
            self.assertIsNotNone(fault, moment)
            self.assertTrue(fault.startswith("numbered moment refused nothing: %s is inside the "
                                             "session's %d starts" % (moment, made)), fault)

    def test_a_moment_that_refused_its_start_is_made(self):
        self.assertIsNone(moments.unmade("at:libveltro", log_of(120, refused_at=7)))
        self.assertIsNone(moments.unmade("40", log_of(120, refused_at=40)))
        self.assertIsNone(moments.unmade("40@login", log_of(60, refused_at=40)))

    def test_a_numbered_moment_past_the_starts_is_no_fault(self):
        self.assertIsNone(moments.unmade("140", log_of(120)))
        self.assertIsNone(moments.unmade("140@login", log_of(60)))
        self.assertIsNone(moments.unmade("121", log_of(120)))
        self.assertIsNone(moments.unmade("39@login", log_of(38, first=2)))

    def test_a_session_without_a_logged_start_is_a_fault(self):
        for moment in ("40", "at:libveltro"):
            self.assertTrue(moments.unmade(moment, []).startswith("no start logged:"), moment)

    def test_nothing_refused_on_purpose_is_no_fault(self):
        self.assertIsNone(moments.unmade("", log_of(120)))
        self.assertIsNone(moments.unmade("@login", log_of(38)))


class FakeDisplay:
    def shot(self, path):
        open(path, "wb").close()


class FakeWalk:
    def __init__(self, work):
        self.job = {"work": work}
        self.x = FakeDisplay()


class UnjudgedPanes(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.wall = wall_panes.WallPanes(FakeWalk(self.work.name))
        self.wall.panes = lambda: []

    def tearDown(self):
        self.work.cleanup()

    def test_no_pane_to_learn_from(self):
        with self.assertRaisesRegex(wall_panes.NotJudged, "no pane found"):
            self.wall.learn_free()

    def test_no_free_look_learnt(self):
        with self.assertRaisesRegex(wall_panes.NotJudged, "never learnt"):
            self.wall.unshown(0)

    def test_no_free_look_after_the_first_open(self):
        self.wall.opened = True
        with self.assertRaisesRegex(wall_panes.NotJudged, "before the wall's first open"):
            self.wall.learn_free()

    def test_no_pane_found_once_opened(self):
        self.wall.free = {(100, 80): (os.path.join(self.work.name, "free.png"), 0, 0)}
        with self.assertRaisesRegex(wall_panes.NotJudged, "no pane found"):
            self.wall.unshown(0)

    def test_panes_not_judged_are_a_fault_of_the_try(self):
        steps = [{"step": "open-camera", "ok": True,
                  "panes_not_judged": "no pane found in the wall where it shows"},
                 {"step": "open-camera", "ok": False, "alerts": ["The device is offline"],
                  "retry": {"ok": True, "panes_not_judged": "TypeError: boom"}}]
        faults = refusal_session.recovery_faults(steps)
        self.assertEqual(faults, [
            "panes not judged: open-camera (first try): no pane found in the wall where it "
            "shows",
            "panes not judged: open-camera (retry): TypeError: boom"])

    def test_a_try_that_never_reached_the_wall_is_no_fault(self):
        steps = [{"step": "open-camera", "ok": False, "alerts": [],
                  "panes_not_due": "the try ended before it reached the wall",
                  "retry": {"ok": True, "panes_unshown": []}}]
        self.assertEqual(refusal_session.recovery_faults(steps), [])


if __name__ == "__main__":
    unittest.main()
