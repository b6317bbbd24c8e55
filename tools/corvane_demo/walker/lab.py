"""The client's world in network namespaces: a LAN (tools/netlab) whose
client host runs cloudsim (the account, push and cloud servers) and the
client, and whose device hosts run devsim cameras of the account's list."""

import json
import os
import shutil
import signal
import subprocess
import time

from . import wait

# cloudsim's user and the cameras of its list that devsim plays.
USER = "user1"
PASSWORD = "Pass1234"
WRONG_PASSWORD = "not-the-password"
CAMERAS = [
    # (host, serial number, password of the account's list)
    ("dev1", "SN0001", "admin123"),
    ("dev2", "NVR0040", "admin123"),
]


class Processes:
    """Every process the walker starts, each in its own process group, ended
    by its id (and its group's) in reverse order of starting."""

    def __init__(self):
        self._started = []

    def start(self, argv, log_path, env=None, stdin=subprocess.DEVNULL):
        log = open(log_path, "ab")
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=stdin,
                             env=env, start_new_session=True)
        log.close()
        self._started.append(p)
        return p

    def stop(self, p, grace_s=5.0):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout=grace_s)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(timeout=grace_s)
        if p in self._started:
            self._started.remove(p)

    def stop_all(self):
        for p in reversed(list(self._started)):
            self.stop(p)


class Lab:
    """netlab's `lan` topology with cloudsim on the client host and a devsim
    camera on each device host."""

    def __init__(self, source_dir, bin_dir, work_dir, prefix, processes):
        self.source_dir = source_dir
        self.bin_dir = bin_dir
        self.work = work_dir
        self.prefix = prefix
        self.procs = processes
        self.netlab = os.path.join(source_dir, "tools", "netlab", "netlab")
        self.values = {}
        self.cloudsim = {}
        self._up = False

    def run_netlab(self, *args):
        return subprocess.run([self.netlab, *args], check=True, capture_output=True,
                              text=True, timeout=120).stdout

    def exec_argv(self, host, argv):
        return [self.netlab, "exec", self.prefix, host, *argv]

    def up(self):
        subprocess.run([self.netlab, "down", self.prefix], capture_output=True, timeout=120)
        out = self.run_netlab("up", "lan", "--prefix", self.prefix,
                              "--devices", str(len(CAMERAS)))
        self._up = True
        for line in out.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                self.values[k.strip()] = v.strip()
        self._start_cloudsim()
        clip = self._make_clip()
        for host, serial, password in CAMERAS:
            self._start_camera(host, serial, password, clip)

    def down(self):
        self.procs.stop_all()
        if self._up:
            subprocess.run([self.netlab, "down", self.prefix], capture_output=True, timeout=120)
            self._up = False

    def _start_cloudsim(self):
        ready = os.path.join(self.work, "cloudsim.ready")
        cloudsim = os.path.join(self.source_dir, "tools", "cloudsim", "cloudsim")
        self.procs.start(self.exec_argv("client", [cloudsim, "--host", "127.0.0.1",
                                                   "--cert-dir", os.path.join(self.work, "certs"),
                                                   "--ready-file", ready]),
                         os.path.join(self.work, "cloudsim.log"))
        wait.until(lambda: os.path.exists(ready), 60, "cloudsim's ready file")
        with open(ready) as f:
            for line in f:
                if "=" in line:
                    k, v = line.rstrip("\n").split("=", 1)
                    self.cloudsim[k] = v

    def _make_clip(self):
        clip = os.path.join(self.work, "clip.264")
        # A moving test picture, so a screenshot shows the wall is live.
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-frames:v", "250",
                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                        "-bf", "0", "-x264-params", "keyint=25:min-keyint=25:scenecut=0",
                        "-f", "h264", clip], check=True, timeout=300)
        return clip

    def _start_camera(self, host, serial, password, clip):
        ip = self.values[host.upper() + "_IP"]
        log = os.path.join(self.work, host + ".log")
        self.procs.start(self.exec_argv(host, [
            os.path.join(self.bin_dir, "devsim"), "--no-ctp", "--discovery", "--discovery-ip", ip,
            "--p2p", "--p2p-local", ip, "--serial", serial, "--password", password,
            "--p2p-clip", clip]), log)
        wait.until(lambda: "p2p port" in read_text(log), 60, host + "'s devsim")

    def client_env(self, data_dir, config_dir):
        """The client's environment: its folders and the servers of the lab."""
        env = dict(os.environ)
        env.update({
            "CORVANE_DATA_DIR": data_dir,
            "CORVANE_CONFIG_DIR": config_dir,
            "CORVANE_SERVERS_ACCOUNTURL": self.cloudsim["account_url"],
            "CORVANE_SERVERS_PUSHURL": self.cloudsim["push_url"],
            "CORVANE_SERVERS_CLOUDURL": self.cloudsim["cloud_url"],
            "CORVANE_HTTP_CAFILE": self.cloudsim["ca_file"],
            "CORVANE_ACCOUNTS_DEMOUSER": "demo@cloudsim.test",
            "CORVANE_ACCOUNTS_DEMOPASSWORD": "mork5816",
        })
        return env

    def request_types(self):
        """The message types the servers received, in order."""
        out = subprocess.run(self.exec_argv("client", [
            "curl", "-s", "--max-time", "20", self.cloudsim["control_url"] + "log"]),
            capture_output=True, text=True, timeout=60).stdout
        return request_types_of(out)


def request_types_of(log_json):
    """The message types in cloudsim's request log (its control interface's
    JSON), a cloud request by its target."""
    try:
        entries = json.loads(log_json)["requests"]
    except (ValueError, KeyError, TypeError):
        return []
    return [e.get("msg_type") or e.get("target", "?") for e in entries]


def print_requests(types):
    print("== requests the account, push and cloud servers received:")
    counts = {}
    for t in types:
        counts[t] = counts.get(t, 0) + 1
    for t in sorted(counts):
        print("   %5d %s" % (counts[t], t))
    if not counts:
        print("   (none)")


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def now():
    return time.monotonic()
