"""Connections, the two listeners, and start-up."""

import argparse
import email.utils
import ipaddress
import json
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading

from .app import StandIn
from .bgm_list import DEFAULT_STREAM_HOST_FRAGMENT, STREAM_HOST_FRAGMENT
from .certs import ensure_certificates
from .httpcore import (CONTROL_PREFIX, TRICKLE_CHUNK, DEFAULT_LOG_BODY_MAX, SEND_PIECE, BadRequest,
                       body_piece, html_page, read_request, reason_phrase)
from .storage import DEFAULT_UPLOAD_TOKEN

IDLE_TIMEOUT = 120.0        # seconds a keep-alive connection may sit idle
HANDSHAKE_TIMEOUT = 10.0
# The "bigheaders" fault: 64 filler lines of about 1 KiB each.
FILLER_HEADERS = [("X-Filler-%03d" % i, ("%03d-" % i + "abcdefghijklmnopqrstuvwxyz" * 40)[:1010])
                  for i in range(64)]


def redirect_to_itself(req):
    """302 back to the very target of the request."""
    location = req.target if req.proxied else "%s://%s%s" % (req.scheme, req.host, req.target)
    page = html_page(302, "fault injected by the stand-in")
    page.headers = [("Location", location)]
    return page


class Connection(socketserver.StreamRequestHandler):
    """One client connection; serves requests until it should close."""

    timeout = IDLE_TIMEOUT

    def handle(self):
        app = self.server.app
        try:
            host, port = self.connection.getsockname()[:2]
            local_host = ("[%s]:%d" if ":" in host else "%s:%d") % (host, port)
            while not app.stopping.is_set():
                try:
                    req = read_request(self.rfile, self.wfile, self.server.scheme, local_host, self.body_pause)
                except BadRequest as e:
                    app.record(e.request, "badrequest", 400)
                    self.send(e.request, html_page(400, str(e)), close=True)
                    return
                if req is None or not self.answer(req):
                    return
        except OSError:
            return  # peer went away, idle time-out, TLS trouble

    def body_pause(self, req):
        """The pause between two pieces of a body read slowly ("trickle"),
        with a small receive buffer so that the sender really waits."""
        delay = self.server.app.body_pace(req)
        if delay is None:
            return None
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, TRICKLE_CHUNK)
        return lambda: self.server.app.stopping.wait(delay)

    def answer(self, req):
        """Serve one request; True if the connection stays open."""
        app = self.server.app
        if req.route_path.startswith(CONTROL_PREFIX):
            return self.send(req, app.control(req))
        route, resp = app.match(req)
        fault = app.take_fault(route)
        mode = fault.mode if fault else "none"
        if mode == "status":
            resp = html_page(fault.status, "fault injected by the stand-in")
        elif mode == "redirect-loop":
            resp = redirect_to_itself(req)
        drop = mode == "close" or (resp.drop and mode != "silent")
        app.record(req, route, None if mode == "silent" or drop else resp.status)
        if mode == "silent":
            app.stopping.wait()  # hold the connection until the server stops
            return False
        if mode == "slow" and app.stopping.wait(fault.delay):
            return False
        if drop:
            self.connection.shutdown(socket.SHUT_RDWR)
            return False
        if mode == "endless":
            return self.send_endless(resp)
        return self.send(req, resp, drip=fault.delay if mode == "drip" else None,
                         truncate=mode == "truncate",
                         extra_headers=FILLER_HEADERS if mode == "bigheaders" else ())

    def send_endless(self, resp):
        """The reply's status line and headers with no length, then a body
        that never ends, until the client goes or the server stops."""
        head = ("HTTP/1.1 %d %s\r\nServer: sonivane-standin\r\nContent-Type: %s\r\nConnection: close\r\n\r\n"
                % (resp.status, reason_phrase(resp.status), resp.content_type or "application/octet-stream"))
        self.wfile.write(head.encode("latin-1"))
        piece = b"\0" * SEND_PIECE
        while not self.server.app.stopping.is_set():
            self.wfile.write(piece)
        return False

    def send(self, req, resp, close=False, drip=None, truncate=False, extra_headers=()):
        """Write the reply. `truncate` sends only the first half of the body
        (under the full Content-Length) and then closes the connection."""
        close = close or truncate or req.wants_close()
        body = resp.body
        if resp.status in (204, 304):
            body = b""
        lines = ["HTTP/1.1 %d %s" % (resp.status, reason_phrase(resp.status)),
                 "Date: " + email.utils.formatdate(usegmt=True),
                 "Server: sonivane-standin"]
        if resp.content_type:
            lines.append("Content-Type: " + resp.content_type)
        lines += ["%s: %s" % h for h in list(resp.headers) + list(extra_headers)]
        if resp.status != 204:
            lines.append("Content-Length: %d" % len(body))
        if close:
            lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        end = 0 if req.method == "HEAD" else len(body)
        if truncate:
            end //= 2
        if drip is not None:
            self.wfile.write(head)
            for i in range(end):
                if self.server.app.stopping.wait(drip):
                    return False
                self.wfile.write(body_piece(body, i, i + 1))
        elif isinstance(body, bytes) and end <= SEND_PIECE:
            self.wfile.write(head + body[:end])
        else:
            self.wfile.write(head)
            for start in range(0, end, SEND_PIECE):
                self.wfile.write(body_piece(body, start, min(start + SEND_PIECE, end)))
        if truncate:
            self.connection.shutdown(socket.SHUT_RDWR)
        return not close


class Listener(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, app, scheme, ssl_context=None):
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.app = app
        self.scheme = scheme
        self.ssl_context = ssl_context
        super().__init__(address, Connection)

    def get_request(self):
        sock, address = super().get_request()
        # Small replies written in two pieces (headers, then body) must not
        # wait for the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock, address

    def finish_request(self, request, client_address):
        if self.ssl_context is None:
            return super().finish_request(request, client_address)
        # The handshake runs here, in the connection's own thread, so a slow
        # or broken client cannot hold up accepting others.
        request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except OSError:
            return
        try:
            Connection(tls, client_address, self)
        finally:
            tls.close()

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)


# --------------------------------------------------------------------------
# Start-up

def loopback_host(host):
    if host == "localhost":
        return "127.0.0.1"
    try:
        if ipaddress.ip_address(host).is_loopback:
            return host
    except ValueError:
        pass
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description="Sonivane stand-in web server (loopback only).")
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--https-port", type=int, default=0)
    parser.add_argument("--log-body-max", type=int, default=DEFAULT_LOG_BODY_MAX, metavar="BYTES",
                        help="log request bodies up to this size in full (default %(default)s)")
    parser.add_argument("--upload-token", default=DEFAULT_UPLOAD_TOKEN, metavar="TEXT",
                        help="the token the upload endpoint accepts (default: the demo token)")
    parser.add_argument("--stream-host-fragment", default=DEFAULT_STREAM_HOST_FRAGMENT, metavar="TEXT",
                        help="host name of the stream server in list links, less \".com\" "
                             "(default %(default)s)")
    parser.add_argument("--exit-on-stdin-eof", action="store_true",
                        help="stop when stdin reaches end of file")
    args = parser.parse_args(argv)

    host = loopback_host(args.host)
    if host is None:
        parser.error("--host must be a loopback address, not %r" % args.host)
    if not args.upload_token:
        parser.error("--upload-token must not be empty")
    if not STREAM_HOST_FRAGMENT.fullmatch(args.stream_host_fragment):
        parser.error("--stream-host-fragment must be 1 to 39 letters, digits, '.' or '-'")
    state_dir = os.path.abspath(args.state_dir)
    os.makedirs(state_dir, exist_ok=True)
    try:
        ensure_certificates(state_dir)
    except (RuntimeError, OSError) as e:
        print("standin: cannot create certificates: %s" % e, file=sys.stderr)
        return 1

    app = StandIn(state_dir, args.log_body_max, args.upload_token, args.stream_host_fragment)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(state_dir, "server.pem"),
                            os.path.join(state_dir, "server.key"))
    listeners = [Listener((host, args.http_port), app, "http"),
                 Listener((host, args.https_port), app, "https", context)]
    for listener in listeners:
        threading.Thread(target=listener.serve_forever, kwargs={"poll_interval": 0.2},
                         daemon=True).start()

    def stop(signum, frame):
        app.stopping.set()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.exit_on_stdin_eof:
        def watch_stdin():
            # os.read, not sys.stdin: a daemon thread blocked inside a buffered
            # reader aborts the interpreter at exit.
            while os.read(sys.stdin.fileno(), 4096):
                pass
            app.stopping.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    fmt = "[%s]:%d" if ":" in host else "%s:%d"
    http_addr, https_addr = (fmt % (host, l.server_address[1]) for l in listeners)
    ca = os.path.join(state_dir, "ca.pem")
    ready_tmp = os.path.join(state_dir, "ready.json.tmp")
    with open(ready_tmp, "w") as f:
        json.dump({"http": http_addr, "https": https_addr, "ca": ca}, f)
    os.replace(ready_tmp, os.path.join(state_dir, "ready.json"))
    print("READY http=%s https=%s ca=%s" % (http_addr, https_addr, ca), flush=True)

    while not app.stopping.wait(0.5):
        pass
    for listener in listeners:
        listener.shutdown()
        listener.server_close()
    return 0
