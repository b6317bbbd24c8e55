"""One session of the refused-thread sweep, under its own D-Bus session
(dbus-run-session) in the client's namespace: the accessibility bus, a
PulseAudio daemon, then the client under the thread refusal preload, driven
through the script (refusal_route) and judged.

  python3 -m walker.refusal_session --job FILE   (written by refusal-sweep)

Writes the session's result as JSON to the job's "result" path: the steps
(each with its first try and, when that failed, its retry), the alerts
read, how the client ended, and the faults seen."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from . import lab, pulse, refusal_route, route, session, texts, wait

# From the quit to the client's end.
QUIT_S = 60
# The client's words when it cannot start for want of threads, and the
# sanitizers' marks.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                   "WARNING: AddressSanitizer")


def stacks_of(pid, path):
    """Every thread's stack of a live process (gdb), kept in `path`."""
    try:
        r = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "set pagination off",
                            "-ex", "thread apply all bt"],
                           capture_output=True, text=True, timeout=180)
        text = r.stdout + r.stderr
    except subprocess.TimeoutExpired:
        text = "gdb did not finish"
    with open(path, "w") as f:
        f.write(text)
    return text


def judge(result, status, log_text, refused_text, hung):
    """The session's outcome: "fine" or "fault", and what was seen."""
    faults = []
    if hung:
        faults.append("hang: " + hung)
    elif status is None:
        faults.append("no exit")
    elif status < 0:
        faults.append("killed by signal %s (%s)" % (-status, signal.Signals(-status).name
                                                    if -status in signal.Signals._value2member_map_
                                                    else "?"))
    elif status == 1:
        if refused_text not in log_text:
            faults.append("exit 1 without a word")
    elif status != 0:
        faults.append("exit status %d" % status)
    elif not result.get("quit_sent"):
        faults.append("exit 0 before the quit")
    for mark in SANITIZER_MARKS:
        if mark in log_text:
            faults.append("sanitizer report: " + mark)
    faults += recovery_faults(result.get("steps", []))
    result["faults"] = faults
    result["outcome"] = "fault" if faults else "fine"
    if status == 1 and refused_text in log_text:
        result["said_cannot"] = True


def recovery_faults(steps):
    """What the steps' retries found: a step that failed and did not work
    when tried again (one not tried since a step it needs did not recover
    is that step's fault), a pane of the wall bound to the camera with
    nothing to show after a try of its open that no message box called
    failed, and a try after which the panes could not be judged."""
    faults = []
    for s in steps:
        retry = s.get("retry")
        if not s["ok"] and retry and not retry.get("ok") and \
                not (retry.get("not_tried") or retry.get("cut")):
            faults.append("did not recover: %s: %s" % (s["step"], retry.get("error")))
        for which, attempt in (("first try", s), ("retry", retry or {})):
            if attempt.get("panes_unshown") and not attempt.get("alerts"):
                faults.append("pane bound to nothing: %s (%s): %s" % (
                    s["step"], which, "; ".join(attempt["panes_unshown"])))
            if attempt.get("panes_not_judged"):
                faults.append("panes not judged: %s (%s): %s" % (
                    s["step"], which, attempt["panes_not_judged"]))
    return faults


def ended(signum, frame):
    raise SystemExit(128 + signum)


def main(argv):
    # Ended from outside, the session still stops what it started.
    signal.signal(signal.SIGTERM, ended)
    p = argparse.ArgumentParser()
    p.add_argument("--job", required=True)
    job = json.load(open(p.parse_args(argv).job))
    work = job["work"]
    procs = lab.Processes()
    result = {"moment": job["moment"], "steps": [], "alerts": [], "faults": []}
    client = None
    hung = None
    started = time.monotonic()
    t = texts.Texts(job["resource_dir"], job["language"])
    log_path = os.path.join(work, "corvane.log")
    # The accessibility bus's socket goes under the runtime folder: a short
    # one of the session's own (a socket's path holds at most 107 bytes).
    runtime = tempfile.mkdtemp(prefix="sweep-rt-")
    sound = None
    # Whatever ends the session (a stop from outside too), it stops what it
    # started.
    try:
        try:
            os.environ.update({"XDG_RUNTIME_DIR": runtime, "DISPLAY": job["display"]})
            session.start_accessibility(procs, work)
            sound = pulse.PulseDaemon(procs, os.path.join(work, "pulse"))
            env = dict(os.environ)
            env.update(job["client_env"])
            env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                        "PULSE_SERVER": sound.server()})
            client = procs.start([os.path.join(job["bin_dir"], "corvane")], log_path, env=env)
            result["pid"] = client.pid
            w = route.Walk(job, t, client)
            s = refusal_route.Session(w, sound)
            try:
                refusal_route.run(w, sound, s)
                result["quit_sent"] = True
                if not refusal_route.quit_client(w, s, QUIT_S):
                    if s.quit_given is False:
                        hung = ("no main or sign-in window to close, and no exit within %g s"
                                % (QUIT_S * wait.SCALE))
                    else:
                        hung = "no exit within %g s of the quit" % (QUIT_S * wait.SCALE)
            except refusal_route.ClientHung as e:
                hung = str(e)
            except refusal_route.ClientEnded:
                pass
            finally:
                result["steps"] = s.steps
                result["alerts"] = s.alerts
        except Exception as e:  # the session could not start at all
            result["error"] = "%s: %s" % (type(e).__name__, e)
            result["trace"] = traceback.format_exc()
        status = None
        if client is not None:
            if client.poll() is None and hung is None and "error" not in result:
                hung = "still running"
            if client.poll() is None:
                stacks = os.path.join(work, "hang-stacks.txt")
                result["stacks_file"] = stacks
                text = stacks_of(client.pid, stacks)
                result["hang_place"] = hang_place(text)
                procs.stop(client)
            else:
                status = client.returncode
        result["status"] = status
        result["seconds"] = round(time.monotonic() - started, 1)
        log_text = lab.read_text(log_path)
        result["log_tail"] = log_text.splitlines()[-25:]
        if "error" in result and client is None:
            result["outcome"] = "broken"
        else:
            judge(result, status, log_text, t("Start.ThreadsRefused"), hung)
    finally:
        procs.stop_all()
        shutil.rmtree(runtime, ignore_errors=True)
        if sound is not None:
            sound.remove()
    with open(job["result"], "w") as f:
        json.dump(result, f, ensure_ascii=False, indent=1)
    return 0


def hang_place(gdb_text):
    """The main thread's innermost frames of our own or Qt's code, from a gdb
    dump: where the GUI thread waits."""
    threads = gdb_text.split("\nThread ")
    main = None
    for block in threads:
        if block.startswith("1 ") or " 1 (" in block.split("\n")[0]:
            main = block
    # gdb numbers threads from 1 (the main thread), listed last.
    main = main or (threads[-1] if threads else "")
    frames = [line.strip() for line in main.splitlines() if line.strip().startswith("#")]
    # Past the C library's waits.
    own = [f for f in frames if not any(w in f for w in ("futex", "pthread_cond", "__GI_",
                                                          "syscall", "__poll", "ppoll"))]
    return own[:12]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
