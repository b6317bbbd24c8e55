"""One walk of the client in one language at one screen size. Runs under
its own D-Bus session (dbus-run-session) in the client's namespace: starts
the accessibility bus and registry, then the client, then walks it.

  python3 -m walker.session --job FILE   (a JSON object written by walk-client)

Writes the walk's result (screens, faults, failures) as JSON to the job's
"result" path."""

import argparse
import json
import os
import subprocess
import sys
import traceback

from . import lab, route, texts, wait


def start_accessibility(procs, work):
    """The accessibility bus and its registry, before the client: Qt looks
    for them once, when it starts."""
    launcher = procs.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           os.path.join(work, "at-spi-bus.log"))

    def bus_known():
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, timeout=30)
        return r.returncode == 0
    wait.until(bus_known, 30, "the accessibility bus")
    procs.start(["/usr/libexec/at-spi2-registryd"], os.path.join(work, "at-spi-registry.log"))
    return launcher


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--job", required=True)
    job = json.load(open(p.parse_args(argv).job))
    work = job["work"]
    procs = lab.Processes()
    result = {"screens": [], "failures": [], "requests": []}
    try:
        # The accessibility bus's socket goes under the runtime folder (else
        # ~/.cache/at-spi/bus): walks side by side must not take each
        # other's.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.environ.update({"XDG_RUNTIME_DIR": runtime, "DISPLAY": job["display"]})
        start_accessibility(procs, work)
        env = dict(os.environ)
        env.update(job["client_env"])
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        client = procs.start([os.path.join(job["bin_dir"], "corvane")],
                             os.path.join(work, "corvane.log"), env=env)
        walk = route.Walk(job, texts.Texts(job["resource_dir"], job["language"]), client)
        try:
            route.run(walk, job["route"])
        finally:
            result["screens"] = walk.screens
            result["failures"] = walk.failures
    except Exception as e:  # the walk could not start at all
        result["failures"].append({"step": "start", "error": "%s: %s" % (type(e).__name__, e),
                                   "trace": traceback.format_exc()})
    finally:
        procs.stop_all()
        with open(job["result"], "w") as f:
            json.dump(result, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
