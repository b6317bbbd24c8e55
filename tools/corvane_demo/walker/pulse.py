"""A PulseAudio daemon of a session's own, with a null sink and a null
source as its defaults, so that the client's sound really plays and
records (into nothing) wherever it runs."""

import os
import shutil
import subprocess
import tempfile

from . import wait

SINK = "sweep_sink"
SOURCE = "sweep_source"


class PulseDaemon:
    def __init__(self, procs, folder):
        self.folder = folder
        for sub in ("runtime", "state", "home", "config"):
            os.makedirs(os.path.join(folder, sub), mode=0o700, exist_ok=True)
        # A socket's path holds at most 107 bytes: its folder is a short one
        # of its own, not the session's.
        self.socket_dir = tempfile.mkdtemp(prefix="sweep-pa-")
        self.socket = os.path.join(self.socket_dir, "native")
        script = os.path.join(folder, "default.pa")
        with open(script, "w") as f:
            f.write(".fail\n"
                    "load-module module-null-sink sink_name=%s rate=8000 channels=1\n"
                    "load-module module-null-source source_name=%s rate=8000 channels=1\n"
                    "set-default-sink %s\n"
                    "set-default-source %s\n"
                    # Last: a socket that answers means all is loaded.
                    "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                    % (SINK, SOURCE, SINK, SOURCE, self.socket))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("PULSE_", "XDG_")) and k != "HOME"}
        env.update({
            "HOME": os.path.join(folder, "home"),
            "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "PULSE_RUNTIME_PATH": os.path.join(folder, "runtime"),
            "PULSE_STATE_PATH": os.path.join(folder, "state"),
        })
        argv = ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", script,
                "--use-pid-file=false", "--disallow-exit", "--log-target=stderr"]
        # As root the daemon wants a system instance unless told otherwise.
        if os.geteuid() == 0:
            argv.append("--system=false")
        self.process = procs.start(argv, os.path.join(folder, "pulseaudio.log"), env=env)
        try:
            wait.until(self._answers, 30, "the PulseAudio daemon")
        except Exception:
            procs.stop(self.process)
            self.remove()
            raise

    def remove(self):
        """The socket's folder, once the daemon has ended."""
        shutil.rmtree(self.socket_dir, ignore_errors=True)

    def server(self):
        return "unix:" + self.socket

    def _answers(self):
        if self.process.poll() is not None:
            raise RuntimeError("pulseaudio ended (status %s)" % self.process.returncode)
        return self.pactl("info") is not None

    def pactl(self, *args):
        """pactl's output against this daemon, or None when it failed."""
        r = subprocess.run(["pactl", "--server", self.server(), *args], capture_output=True,
                           text=True, timeout=30)
        return r.stdout if r.returncode == 0 else None

    def streams(self, kind):
        """The number of "sink-inputs" (playing) or "source-outputs"
        (recording) streams clients hold."""
        out = self.pactl("list", "short", kind) or ""
        return len([line for line in out.splitlines() if line.strip()])
