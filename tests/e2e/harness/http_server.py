"""Local web servers for the version check: 127.0.0.1 only, bounded in time.

    server = HttpServer().start()
    server.route("/vantrel.vsn", body=b"1.03")
    server.route("/old/vantrel.vsn", redirect="/vantrel.vsn")
    server.url("/")                  # "http://127.0.0.1:PORT/"
    server.requests                  # what arrived: method, path, headers

An HTTPS server uses a self-signed certificate made with openssl, which
Windows does not trust. Every server stops by itself after ``lifetime``
seconds; an endless body ends after ``endless_limit`` seconds.
"""

import gzip as gzip_module
import http.server
import os
import socket
import ssl
import subprocess
import threading
import time
from dataclasses import dataclass, field


@dataclass
class Route:
    status: int = 200
    body: bytes = b""
    headers: dict = field(default_factory=dict)
    gzip: bool = False
    delay: float = 0.0
    redirect: "str | None" = None
    endless: bool = False
    chunk_delay: float = 0.0


@dataclass
class Request:
    method: str
    path: str
    headers: dict
    time: float


def make_certificate(directory):
    """A self-signed certificate for 127.0.0.1/localhost; returns (cert, key) paths."""
    cert = os.path.join(directory, "server.crt")
    key = os.path.join(directory, "server.key")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, capture_output=True, timeout=60)
    return cert, key


def unused_port():
    """A loopback port on which nothing listens (a refused connection)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class stalled_port:
    """A loopback port whose connection attempts hang (context manager).

    The port listens with a full accept queue that nobody serves, so Linux
    drops further SYNs and a client's connect waits for its own time-out.
    """

    def __enter__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(0)
        self.port = self._listener.getsockname()[1]
        self._fillers = []
        for _ in range(4):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", self.port))
            self._fillers.append(filler)
        time.sleep(0.2)
        return self

    def url(self, path="/", scheme="http"):
        return f"{scheme}://127.0.0.1:{self.port}{path}"

    def __exit__(self, *exc):
        for s in self._fillers + [self._listener]:
            s.close()


class HttpServer:
    """An HTTP (or, with tls=True, HTTPS) server on 127.0.0.1 and a free port.

    Paths without a route answer 404. ``requests`` lists what arrived.
    """

    def __init__(self, tls=False, certificate=None, lifetime=600, endless_limit=60):
        self.tls = tls
        self.certificate = certificate
        self.lifetime = lifetime
        self.endless_limit = endless_limit
        self.routes = {}
        self.requests = []
        self._server = None
        self._stopped = threading.Event()

    def route(self, path, body=b"", status=200, headers=None, gzip=False, delay=0.0, redirect=None,
              endless=False, chunk_delay=0.0):
        """Answer ``path`` (exact, query included) with ``body`` (bytes or str, UTF-8).

        gzip: send the body gzip-compressed with Content-Encoding: gzip.
        delay: wait this long before answering at all.
        redirect: answer 302 with this Location (a path or a full URL).
        endless: send ``body`` (or "0") over and over, no length, until the
            client goes away or endless_limit seconds passed.
        chunk_delay: send the body one byte at a time with this pause.
        """
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.routes[path] = Route(status=302 if redirect and status == 200 else status, body=body,
                                  headers=dict(headers or {}), gzip=gzip, delay=delay,
                                  redirect=redirect, endless=endless, chunk_delay=chunk_delay)
        return self

    @property
    def port(self):
        return self._server.server_address[1]

    def url(self, path="/"):
        scheme = "https" if self.tls else "http"
        return f"{scheme}://127.0.0.1:{self.port}{path}"

    def start(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_HEAD(self):
                self._answer(send_body=False)

            def do_GET(self):
                self._answer(send_body=True)

            def _answer(self, send_body):
                server.requests.append(Request(self.command, self.path, dict(self.headers.items()), time.time()))
                route = server.routes.get(self.path)
                if route is None:
                    route = Route(status=404, body=b"not found")
                if route.delay:
                    if server._stopped.wait(route.delay):
                        return
                body = gzip_module.compress(route.body) if route.gzip else route.body
                self.send_response(route.status)
                if route.redirect:
                    self.send_header("Location", route.redirect)
                if route.gzip:
                    self.send_header("Content-Encoding", "gzip")
                for name, value in route.headers.items():
                    self.send_header(name, value)
                if route.endless:
                    self.send_header("Connection", "close")
                    self.end_headers()
                    if send_body:
                        self._send_endless(route.body or b"0")
                    self.close_connection = True
                    return
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if not send_body:
                    return
                try:
                    if route.chunk_delay:
                        for i in range(len(body)):
                            self.wfile.write(body[i:i + 1])
                            self.wfile.flush()
                            if server._stopped.wait(route.chunk_delay):
                                return
                    else:
                        self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    self.close_connection = True

            def _send_endless(self, piece):
                deadline = time.monotonic() + server.endless_limit
                block = piece * max(1, 4096 // len(piece))
                try:
                    while time.monotonic() < deadline and not server._stopped.is_set():
                        self.wfile.write(block)
                        self.wfile.flush()
                        time.sleep(0.001)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                    pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            block_on_close = False

            def get_request(self):
                connection, address = super().get_request()
                if server.tls:
                    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                    context.load_cert_chain(*server.certificate)
                    connection.settimeout(30)
                    connection = context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
                return connection, address

            def handle_error(self, request, client_address):
                pass  # a client that rejects the certificate, hangs up early, ...

        if self.tls and not self.certificate:
            raise ValueError("an HTTPS server needs certificate=(cert_path, key_path)")
        self._server = Server(("127.0.0.1", 0), Handler)
        threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
        self._timer = threading.Timer(self.lifetime, self.stop)
        self._timer.daemon = True
        self._timer.start()
        return self

    def stop(self):
        self._stopped.set()
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None
        if getattr(self, "_timer", None):
            self._timer.cancel()

    def wait_requests(self, count=1, timeout=15):
        """Wait until at least ``count`` requests arrived; return them."""
        from .waiting import wait_until
        return wait_until(lambda: self.requests if len(self.requests) >= count else None,
                          timeout=timeout, message=f"{count} request(s) at {self.url('/')}")
