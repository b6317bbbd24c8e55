"""Faults switched on per request type (a MsgType, a cloud method name such
as nsp.VFS.lsdir, "download", or "*" for every request) at run time."""

import threading

MODES = ("none", "delay", "empty", "http500", "cut", "malformed", "no-result", "redirect",
         "pad", "untrusted", "deep", "refuse", "gateway", "foreign")

# Nesting deeper than readers allow (JSON arrays, XML elements).
DEEP_LEVELS = 1001

HTML_500 = (b"<html><head><title>500 Internal Server Error</title></head>"
            b"<body><h1>Internal Server Error<br><p>The server failed & stopped"
            b"</body></html>")

# What a gateway in front of the server answers when the server is away:
# one line of well-formed XHTML, status 503.
GATEWAY_503 = (b'<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               b"<head><title>503 Service Unavailable</title></head><body>"
               b"<h1>Service Unavailable</h1><p>No server is available to handle this request."
               b"</p></body></html>")

# What a captive portal answers in the server's place, status 200: a
# well-formed document that is no reply of the server.
PORTAL_PAGE = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
               b'<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Sign in to the network'
               b'</title></head><body><form action="/portal/accept" method="post">'
               b"<p>Accept the terms of use to reach the Internet.</p>"
               b'<input type="submit" value="Accept"/></form></body></html>\n')


class Fault:
    def __init__(self, mode, delay_ms=0, times=-1, size=0):
        self.mode = mode
        self.delay_ms = max(0, int(delay_ms))
        self.times = int(times)  # -1: until cleared
        self.size = max(0, int(size))  # "pad": the reply's length in bytes

    def to_json(self):
        return {"mode": self.mode, "delay_ms": self.delay_ms, "times": self.times,
                "size": self.size}


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = {}

    def set(self, target, mode, delay_ms=0, times=-1, size=0):
        if mode not in MODES:
            raise ValueError("unknown fault mode %r (one of %s)" % (mode, ", ".join(MODES)))
        with self._lock:
            if mode == "none":
                self._faults.pop(target, None)
            else:
                self._faults[target] = Fault(mode, delay_ms, times, size)

    def clear(self):
        with self._lock:
            self._faults.clear()

    def take(self, target):
        """The fault for one request of `target` (counting it down), or None."""
        with self._lock:
            for key in (target, "*"):
                fault = self._faults.get(key)
                if fault is None:
                    continue
                if fault.times > 0:
                    fault.times -= 1
                    if fault.times == 0:
                        del self._faults[key]
                return fault
        return None

    def to_json(self):
        with self._lock:
            return {k: f.to_json() for k, f in self._faults.items()}
