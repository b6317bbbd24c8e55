"""The log of every request the servers received, bodies byte for byte."""

import base64
import threading
import time


class Entry:
    def __init__(self, seq, listener, method, target, headers, body, msg_type, at_ms):
        self.seq = seq
        self.listener = listener
        self.method = method
        self.target = target
        self.headers = headers  # the header lines, "Name: value\r\n" each
        self.body = body        # bytes exactly as received
        self.msg_type = msg_type
        # When the request arrived: milliseconds of the log's monotonic
        # clock, so the pauses between requests can be measured.
        self.at_ms = at_ms
        # Microseconds from the request's headers to the reply's last byte
        # (0 until the reply has gone), so a client can tell its own time.
        self.server_us = 0

    def to_json(self):
        return {
            "seq": self.seq,
            "listener": self.listener,
            "method": self.method,
            "target": self.target,
            "headers": self.headers,
            "msg_type": self.msg_type,
            "server_us": self.server_us,
            "at_ms": self.at_ms,
            "body_base64": base64.b64encode(self.body).decode("ascii"),
            "body_gbk": self.body.decode("gbk", errors="replace"),
        }

    def to_raw(self):
        """One record of the raw form: a line of nine fields, then the
        header bytes and the body bytes whose lengths it gives."""
        headers = self.headers.encode("latin-1", errors="replace")
        line = "%d %s %s %s %s %d %d %d %d\n" % (
            self.seq, self.listener, self.method, self.target, self.msg_type or "-",
            self.server_us, self.at_ms, len(headers), len(self.body))
        return line.encode("latin-1", errors="replace") + headers + self.body


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._seq = 0
        self._start = time.monotonic()

    def clock_ms(self):
        """Milliseconds of a monotonic clock since the log was made (the
        process's start); never set back, not even by a reset."""
        return int((time.monotonic() - self._start) * 1000)

    def add(self, listener, method, target, headers, body, msg_type, at_ms):
        with self._lock:
            self._seq += 1
            entry = Entry(self._seq, listener, method, target, headers, body, msg_type, at_ms)
            self._entries.append(entry)
            return entry

    def clear(self):
        with self._lock:
            self._entries = []

    def entries(self):
        with self._lock:
            return list(self._entries)
