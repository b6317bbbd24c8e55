"""One walk of the client in one language at one screen size. Runs under
its own D-Bus session (dbus-run-session) in the client's namespace: starts
the accessibility bus and registry, then the client, then walks it.

  python3 -m walker.session --spec FILE   (a JSON object written by walk-client)

Writes the walk's result (screens, faults, failures) as JSON to the spec's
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
    p.add_argument("--spec", required=True)
    spec = json.load(open(p.parse_args(argv).spec))
    work = spec["work"]
    procs = lab.Processes()
    result = {"screens": [], "failures": [], "requests": []}
    try:
        start_accessibility(procs, work)
        env = dict(os.environ)
        env.update(spec["client_env"])
        env.update({"DISPLAY": spec["display"], "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1"})
        client = procs.start([os.path.join(spec["bin_dir"], "corvane")],
                             os.path.join(work, "corvane.log"), env=env)
        walk = route.Walk(spec, texts.Texts(spec["resource_dir"], spec["language"]), client)
        try:
            route.run(walk, spec["route"])
        finally:
            result["screens"] = walk.screens
            result["failures"] = walk.failures
    except Exception as e:  # the walk could not start at all
        result["failures"].append({"step": "start", "error": "%s: %s" % (type(e).__name__, e),
                                   "trace": traceback.format_exc()})
    finally:
        procs.stop_all()
        with open(spec["result"], "w") as f:
            json.dump(result, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
