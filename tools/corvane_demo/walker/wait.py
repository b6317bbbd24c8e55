"""Waits on a condition with a deadline: the walker never sleeps a fixed time
to wait for something to be ready."""

import os
import time

# Every limit is multiplied by this (CORVANE_WALK_SLOW, e.g. 3 on a loaded
# machine): limits are there to end a hang, never to judge speed.
SCALE = float(os.environ.get("CORVANE_WALK_SLOW", "1") or 1)


class Timeout(Exception):
    pass


def until(condition, limit_s, what, step_s=0.1):
    """Polls `condition` until it gives a true value, which is returned;
    raises Timeout naming `what` after `limit_s` seconds."""
    limit_s *= SCALE
    deadline = time.monotonic() + limit_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout("waited %g s for %s" % (limit_s, what))
        time.sleep(step_s)


def poll(condition, limit_s, step_s=0.1):
    """Like `until`, but gives the last value (maybe false) at the deadline."""
    deadline = time.monotonic() + limit_s * SCALE
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step_s)
