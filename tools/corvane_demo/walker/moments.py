"""The refused-thread sweep's moments: read from its command line, given to
the preload (tools/thread_refusal) as its settings, and judged made or not
from the preload's log of the session."""

from . import starts


def parse_moments(text):
    moments = []
    for item in text.split(","):
        item, route = split_moment(item.strip())
        suffix = "@login" if route == "login" else ""
        if not item:
            continue
        if item.startswith("at:"):
            moments.append(item + suffix)
        elif "-" in item:
            a, b = item.split("-", 1)
            moments.extend(str(k) + suffix for k in range(int(a), int(b) + 1))
        else:
            moments.append(str(int(item)) + suffix)
    return moments


def split_moment(moment):
    """A moment's refusal and route: "K@login" refuses K on the login route
    (the sign-in window closed at once), anything else the whole script."""
    if moment.endswith("@login"):
        return moment[:-len("@login")], "login"
    return moment, "full"


def refusal_env(moment):
    """The preload's settings for a moment ("" for nothing refused)."""
    if not moment:
        return {}
    if moment.startswith("at:"):
        return {"CORVANE_REFUSE_AT": moment[3:]}
    return {"CORVANE_REFUSE_START": moment}


def unmade(moment, log):
    """Why a session refused nothing, as a fault, or None. A session whose
    preload logged no start refused nothing whatever its moment; a named
    moment that matched no start, or a numbered one the session's starts
    reached, tested nothing (a rename moved what it names out of every
    start's stack; the preload never got the number, or got it too late).
    A numbered moment past the session's starts is none: the sweep goes
    past the most a session made on purpose, and the count of starts
    varies from session to session."""
    refusal, _ = split_moment(moment)
    if not refusal or any(s.refused for s in log):
        return None
    if not log:
        return ("no start logged: %s refused nothing, the preload logged no thread start "
                "(not loaded, or the client never ran)" % moment)
    if refusal.startswith("at:"):
        return ("named moment refused nothing: %s matched none of the session's %d starts "
                "(what it names is in no start's stack, or in fewer than its #N)"
                % (moment, len(log)))
    made = starts.made(log)
    if int(refusal) <= made:
        return ("numbered moment refused nothing: %s is inside the session's %d starts "
                "(%d logged), none refused (the preload did not get the number, or got it "
                "after that start)" % (moment, made, len(log)))
    return None
