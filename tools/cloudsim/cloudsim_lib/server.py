"""The HTTP(S) listeners: routing of requests to the account, push and cloud
services, the faults, the request log and the control interface."""

import json
import socket
import socketserver
import ssl
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import account, cloudfs, faults as faults_mod, xmlmsg

CONTROL_PREFIX = "/__cloudsim/"
REDIRECT_TARGET = CONTROL_PREFIX + "redirected"
# A connection that sends nothing for this long is closed.
IDLE_TIMEOUT_S = 30
# A TLS handshake that takes longer than this is given up.
HANDSHAKE_TIMEOUT_S = 10
# Bodies above this size are refused (the client's bodies are small).
MAX_BODY = 16 * 1024 * 1024

XML_TYPE = "text/xml; charset=GBK"
JSON_TYPE = "application/json; charset=utf-8"


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, host, port, app, kind, tls_context=None, name=None):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.app = app
        self.kind = kind  # what it serves: "account", "push", "cloud"
        self.name = name or kind  # the listener's name in the log
        self.tls_context = tls_context
        super().__init__((host, port), Handler)

    def server_bind(self):
        # HTTPServer's own also asks the resolver for the host's name, which
        # nothing here uses: in a lab namespace whose route leads to no name
        # server, each listener waited out the resolver's time-outs (10 s).
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def base_url(self):
        host, port = self.server_address[:2]
        if ":" in host:
            host = "[%s]" % host
        return "%s://%s:%d" % ("https" if self.tls_context else "http", host, port)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client
        # that stalls in it holds up nobody else.
        if self.tls_context is not None:
            request.settimeout(HANDSHAKE_TIMEOUT_S)
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = IDLE_TIMEOUT_S
    server_version = "cloudsim"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.app.verbose:
            super().log_message(format, *args)

    # Every method goes through one path.
    def do_GET(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_PUT(self):
        self._handle()

    def do_DELETE(self):
        self._handle()

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
                if len(body) > MAX_BODY:
                    raise ValueError("body too large")
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            raise ValueError("bad Content-Length")
        return self.rfile.read(length) if length else b""

    def _handle(self):
        started = time.perf_counter()
        self._arrived_ms = self.server.app.log.clock_ms()
        self._entry = None
        try:
            self._route()
        finally:
            if self._entry is not None:
                self._entry.server_us = int((time.perf_counter() - started) * 1e6)

    def _log(self, headers, body, msg_type):
        self._entry = self.server.app.log.add(self.server.name, self.command, self.path, headers,
                                              body, msg_type, self._arrived_ms)

    def _route(self):
        app = self.server.app
        try:
            body = self._read_body()
        except ValueError as error:
            self._send(400, str(error).encode(), "text/plain")
            return
        path, _, query = self.path.partition("?")
        kind = self.server.kind
        if path.startswith(CONTROL_PREFIX) and path != REDIRECT_TARGET:
            if kind == "account":
                app.control(self, path, query, body)
            else:
                self._send(404, b"not here", "text/plain")
            return
        headers = "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items())
        if path == REDIRECT_TARGET:
            self._log(headers, body, "")
            self._send(200, b"redirected", "text/plain")
            return
        if kind in ("account", "push"):
            self._account(app, kind, path, headers, body)
        else:
            self._cloud(app, kind, path, query, headers, body)

    def _account(self, app, kind, path, headers, body):
        msg_type = xmlmsg.msg_type_of(body)
        self._log(headers, body, msg_type)
        if kind == "push" and path != "/controlServlet":
            self._send(404, b"no such servlet", "text/plain")
            return
        fault = app.faults.take(msg_type or "Unknown")
        if self._pre_fault(fault):
            return
        if fault is not None and fault.mode == "refuse":
            # The server's own refusal (as when the account check fails),
            # in its usual form; nothing in the model changes.
            self._send(200, xmlmsg.refusal(msg_type or "Unknown"), XML_TYPE)
            return
        with app.model.lock:
            request = xmlmsg.parse_request(body, app.model.data.get("lenient_requests", False))
            reply = account.answer(app.model.data, request, push=(kind == "push"))
        self._reply(fault, reply, XML_TYPE, "xml")

    def _cloud(self, app, kind, path, query, headers, body):
        if path == "/rest.php":
            params = cloudfs.parse_query(query)
            method = params.get("nsp_svc", "")
            self._log(headers, body, method)
            fault = app.faults.take(method)
            if self._pre_fault(fault):
                return
            file_base = None
            if fault is not None and fault.mode == "untrusted":
                file_base = app.listeners["untrusted"].base_url()
            status, reply = app.clouds[self.server.name].answer(params, file_base)
            self._reply(fault, reply, JSON_TYPE, "json", status)
            return
        if path.startswith("/files/"):
            self._log(headers, body, "download")
            fault = app.faults.take("download")
            if self._pre_fault(fault):
                return
            status, data, name = app.clouds[self.server.name].download(path)
            if status == 200:
                data = app.media.bytes_for(name)
                kind_of = "image/jpeg" if name.endswith(".jpg") else "video/mp4"
                self._reply(fault, data, kind_of, "media")
            else:
                self._send(status, b"not found", "text/plain")
            return
        self._log(headers, body, "")
        self._send(404, b"not found", "text/plain")

    def _pre_fault(self, fault):
        """Runs the delay of `fault`; True when the fault has answered."""
        if fault is None:
            return False
        if fault.delay_ms:
            time.sleep(fault.delay_ms / 1000.0)
        if fault.mode == "empty":
            self._send(200, b"", XML_TYPE)
        elif fault.mode == "http500":
            self._send(500, faults_mod.HTML_500, "text/html")
        elif fault.mode == "gateway":
            self._send(503, faults_mod.GATEWAY_503, "text/html; charset=utf-8")
        elif fault.mode == "foreign":
            self._send(200, faults_mod.PORTAL_PAGE, "text/html; charset=utf-8")
        elif fault.mode == "redirect":
            location = self.server.base_url() + REDIRECT_TARGET
            self._send(302, b"<html><body>Moved</body></html>", "text/html",
                       [("Location", location)])
        else:
            return False
        return True

    def _reply(self, fault, reply, content_type, form, status=200):
        mode = fault.mode if fault is not None else None
        if mode == "malformed":
            reply = xmlmsg.malformed(reply) if form == "xml" else \
                b'{"childList":[{"name":"broken.mp4",,"size":}' if form == "json" else \
                b"\x00garbage"
        elif mode == "deep":
            levels = faults_mod.DEEP_LEVELS
            reply = b"[" * levels + b"]" * levels if form == "json" else \
                b"<a>" * levels + b"</a>" * levels if form == "xml" else reply
        elif mode == "no-result":
            reply = xmlmsg.without_result(reply) if form == "xml" else \
                b'{"errorCode":"0"}' if form == "json" else reply
        elif mode == "pad" and len(reply) < fault.size:
            # Blanks after the root element keep XML and JSON well-formed.
            reply = reply + b" " * (fault.size - len(reply))
        elif mode == "cut":
            self._send_cut(reply, content_type)
            return
        self._send(status, reply, content_type)

    def _send(self, status, body, content_type, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def _send_cut(self, body, content_type):
        """Promises the whole body, sends about half of it and closes."""
        if len(body) < 2:
            body = body + b"  "
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class App:
    """What every listener shares."""

    def __init__(self, model, faults, log, media, verbose=False):
        self.model = model
        self.faults = faults
        self.log = log
        self.media = media
        self.verbose = verbose
        self.listeners = {}  # name -> Listener
        self.clouds = {}  # listener name -> CloudService of that listener

    def add_listeners(self, listeners):
        """Takes the listeners before any of them serves."""
        self.listeners = listeners
        for name in ("cloud", "untrusted"):
            self.clouds[name] = cloudfs.CloudService(self.model, listeners[name].base_url)

    def control(self, handler, path, query, body):
        name = path[len(CONTROL_PREFIX):]
        try:
            status, reply, content_type = self._control(handler.command, name, query, body)
        except (ValueError, KeyError, TypeError) as error:
            status, reply, content_type = 400, json.dumps({"error": str(error)}).encode(), \
                JSON_TYPE
        handler._send(status, reply, content_type)

    def _control(self, method, name, query, body):
        ok = (200, b'{"ok":true}', JSON_TYPE)
        if name == "log" and method == "GET":
            entries = self.log.entries()
            if urllib.parse.parse_qs(query).get("format") == ["raw"]:
                return 200, b"".join(e.to_raw() for e in entries), "application/octet-stream"
            return 200, json.dumps({"requests": [e.to_json() for e in entries]},
                                   ensure_ascii=False).encode("utf-8"), JSON_TYPE
        if method != "POST" and name not in ("faults", "model"):
            return 405, b'{"error":"use POST"}', JSON_TYPE
        if name == "log/clear":
            self.log.clear()
            return ok
        if name == "fault":
            spec = json.loads(body or b"{}")
            self.faults.set(str(spec["target"]), str(spec.get("mode", "none")),
                            spec.get("delay_ms", 0), spec.get("times", -1), spec.get("size", 0))
            return ok
        if name == "faults/clear":
            self.faults.clear()
            return ok
        if name == "faults":
            return 200, json.dumps(self.faults.to_json()).encode(), JSON_TYPE
        if name == "reset":
            self.model.reset()
            self.faults.clear()
            self.log.clear()
            return ok
        if name == "model" and method == "POST":
            override = json.loads(body or b"{}")
            if not isinstance(override, dict):
                raise ValueError("the model is a JSON object")
            self.model.apply(override)
            return ok
        if name == "model":
            return 200, json.dumps(self.model.snapshot(), ensure_ascii=False).encode("utf-8"), \
                JSON_TYPE
        return 404, b'{"error":"no such control"}', JSON_TYPE
