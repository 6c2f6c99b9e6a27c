"""Request and response plumbing shared by every service: reading requests,
reply helpers, byte ranges, form and cookie parsing and the multipart parser."""

import base64
import hashlib
import http
import json
import re
import urllib.parse
from dataclasses import dataclass, field
from typing import Callable, Optional

CONTROL_PREFIX = "/__standin/"
MAX_LINE = 65536
MAX_HEADERS = 200
BODY_CHUNK = 1 << 20        # request bodies are read in pieces of this size
TRICKLE_CHUNK = 1 << 16     # ... or of this size when read slowly
SEND_PIECE = 1 << 20        # large reply bodies are written in pieces of this size
DEFAULT_LOG_BODY_MAX = 1 << 20
TOKEN = re.compile(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+")
# Scheme and authority of an absolute-form target, as sent to a proxy.
ABSOLUTE_TARGET = re.compile(r"(?i)https?://[^/?#]*")
# A Host header value that is safe to copy into links and pages as it is.
PLAIN_HOST = re.compile(r"(?:[A-Za-z0-9.-]{1,253}|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?")


@dataclass
class Request:
    scheme: str
    method: str = ""
    target: str = ""
    version: str = ""
    headers: list = field(default_factory=list)
    body: bytes = b""
    multipart: Optional[dict] = None  # filled in by the upload route for the log
    local_host: str = ""              # HOST:PORT the request came in on

    @property
    def proxied(self):
        return ABSOLUTE_TARGET.match(self.target) is not None

    @property
    def origin_target(self):
        """The target in origin form: absolute-form targets lose scheme and host."""
        m = ABSOLUTE_TARGET.match(self.target)
        if not m:
            return self.target
        rest = self.target[m.end():]
        return rest if rest.startswith("/") else "/" + rest

    @property
    def path(self):
        return self.origin_target.partition("?")[0]

    @property
    def query(self):
        return self.origin_target.partition("?")[2]

    @property
    def route_path(self):
        """Path used for routing."""
        return self.path

    @property
    def host(self):
        """The Host header when it is a plain host[:port], else the address
        the request came in on; safe to put into links as it is."""
        value = self.header("Host")
        if value is not None and PLAIN_HOST.fullmatch(value):
            return value
        return self.local_host

    def header(self, name):
        value = None
        for n, v in self.headers:
            if n.lower() == name.lower():
                value = v
        return value

    def wants_close(self):
        if self.version != "HTTP/1.1":
            return True
        tokens = (self.header("Connection") or "").lower().split(",")
        return "close" in (t.strip() for t in tokens)

    def log_entry(self, seq, route, status, body_max):
        body = self.body
        return {
            "seq": seq, "scheme": self.scheme, "method": self.method,
            "target": self.target, "path": self.path, "query": self.query,
            "proxied": self.proxied,
            "version": self.version, "headers": [list(h) for h in self.headers],
            "body_length": len(body), "body_sha256": hashlib.sha256(body).hexdigest(),
            "body_b64": base64.b64encode(body).decode("ascii") if len(body) <= body_max else None,
            "route": route, "status": status, "multipart": self.multipart,
        }


class Pattern:
    """Reply content made on demand: byte i of the whole is (i * 31 + 7) & 0xFF.
    A Pattern stands for bytes [offset, offset + length) of that sequence, so
    even a 200 MiB reply never exists in memory at once."""

    PERIOD = 256
    _TABLE = bytes((i * 31 + 7) & 0xFF for i in range(SEND_PIECE + PERIOD))

    def __init__(self, length, offset=0):
        self.length = length
        self.offset = offset

    def __len__(self):
        return self.length

    def __getitem__(self, s):
        start, stop, step = s.indices(self.length)
        assert step == 1, "only plain slices"
        return Pattern(max(stop - start, 0), self.offset + start)

    def read(self, start, stop):
        """Bytes [start, stop) of this piece; at most SEND_PIECE at a time."""
        assert 0 <= start <= stop <= self.length and stop - start <= SEND_PIECE
        begin = (self.offset + start) % self.PERIOD
        return memoryview(self._TABLE)[begin:begin + stop - start]


def body_piece(body, start, stop):
    """Bytes [start, stop) of a reply body, which is bytes or a Pattern."""
    if isinstance(body, Pattern):
        return body.read(start, stop)
    return memoryview(body)[start:stop]


@dataclass
class Response:
    status: int
    body: object = b""          # bytes, or a Pattern for large generated content
    content_type: Optional[str] = None
    headers: list = field(default_factory=list)
    drop: bool = False          # close the connection without any answer


@dataclass
class Route:
    name: str
    methods: frozenset
    pattern: "re.Pattern"
    handler: Callable  # (request, match) -> Response, or None to pass it on


class BadRequest(Exception):
    def __init__(self, request, reason):
        super().__init__(reason)
        self.request = request


def reason_phrase(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Unknown"


def html_page(status, detail=""):
    title = "%d %s" % (status, reason_phrase(status))
    body = "<html><head><title>%s</title></head><body><h1>%s</h1>%s</body></html>\n" % (
        title, title, "<p>%s</p>" % detail if detail else "")
    return Response(status, body.encode("utf-8"), "text/html; charset=utf-8")


def json_reply(value, status=200):
    return Response(status, json.dumps(value).encode("utf-8"), "application/json")


def dropped():
    """The connection is closed without an answer."""
    return Response(0, drop=True)


def read_request(rfile, wfile, scheme, local_host="", body_pause=None):
    """Read one request; None on a cleanly closed connection. `body_pause`,
    given the request with its headers, may return a function that pauses
    between two small pieces of the body (True: stop reading)."""
    line = b"\r\n"
    while line in (b"\r\n", b"\n"):  # stray blank lines before a request are allowed
        line = rfile.readline(MAX_LINE + 1)
    if not line:
        return None
    req = Request(scheme, local_host=local_host)
    text = line.decode("latin-1").rstrip("\r\n")
    # The target sits between the first and the last blank, so a target that
    # arrives with raw blanks in it is still taken whole.
    req.method, _, rest = text.partition(" ")
    target, _, version = rest.rpartition(" ")
    if re.fullmatch(r"HTTP/\d\.\d", version):
        req.target, req.version = target, version
    else:
        req.target = rest
    if len(line) > MAX_LINE or not line.endswith(b"\n"):
        raise BadRequest(req, "request line too long")
    if not req.version or not req.target or not TOKEN.fullmatch(req.method):
        raise BadRequest(req, "malformed request line")

    while True:
        line = rfile.readline(MAX_LINE + 1)
        if not line:
            raise BadRequest(req, "connection closed inside the headers")
        if line in (b"\r\n", b"\n"):
            break
        if len(req.headers) >= MAX_HEADERS or not line.endswith(b"\n"):
            raise BadRequest(req, "too many or too long headers")
        name, colon, value = line.decode("latin-1").rstrip("\r\n").partition(":")
        if not colon:
            raise BadRequest(req, "header without a colon")
        req.headers.append((name, value.strip(" \t")))

    if (req.header("Expect") or "").lower() == "100-continue" and req.version == "HTTP/1.1":
        wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
    if "chunked" in (req.header("Transfer-Encoding") or "").lower():
        req.body = read_chunked(rfile, req)
    elif req.header("Content-Length") is not None:
        length = req.header("Content-Length").strip()
        if not length.isdigit():
            raise BadRequest(req, "bad Content-Length")
        pause = body_pause(req) if body_pause else None
        req.body = read_exactly(rfile, int(length), pause)
        if len(req.body) != int(length):
            raise BadRequest(req, "body shorter than Content-Length")
    return req


def read_exactly(rfile, length, pause=None):
    """Read `length` bytes, fewer only if the peer stops sending. Large pieces
    keep big uploads fast; no buffer is sized from the client's word alone.
    With `pause`, pieces are small and `pause()` runs after each one."""
    body = bytearray()
    chunk = TRICKLE_CHUNK if pause else BODY_CHUNK
    while len(body) < length:
        piece = rfile.read(min(chunk, length - len(body)))
        if not piece:
            break
        body += piece
        if pause and len(body) < length and pause():
            break
    return bytes(body)


def read_chunked(rfile, req):
    body = bytearray()
    while True:
        line = rfile.readline(MAX_LINE)
        try:
            size = int(line.split(b";")[0].strip(), 16)
        except ValueError:
            raise BadRequest(req, "bad chunk size") from None
        if size == 0:
            break
        chunk = read_exactly(rfile, size)
        if len(chunk) != size or rfile.readline(MAX_LINE) not in (b"\r\n", b"\n"):
            raise BadRequest(req, "truncated chunk")
        body += chunk
    while rfile.readline(MAX_LINE) not in (b"\r\n", b"\n", b""):
        pass  # trailers are read and dropped
    return bytes(body)


def parse_query(query):
    """Split a raw query on '&' and '='; values stay percent-encoded."""
    params = {}
    for part in query.split("&"):
        name, _, value = part.partition("=")
        params.setdefault(name, value)
    return params


def percent_decode(raw):
    """%XX escapes to UTF-8 text; '+' stays '+', raw blanks and bytes stay as sent."""
    return urllib.parse.unquote_to_bytes(raw.encode("latin-1")).decode("utf-8", "replace")


def byte_range(header, total):
    """(start, end) inclusive for a satisfiable single range, "unsatisfiable",
    or None when the header is absent, malformed or asks for several ranges."""
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header or "")
    if not m or (not m.group(1) and not m.group(2)):
        return None
    first, last = m.group(1), m.group(2)
    if not first:                        # bytes=-n: the last n bytes
        n = int(last)
        return (max(total - n, 0), total - 1) if n > 0 and total > 0 else "unsatisfiable"
    start = int(first)
    end = int(last) if last else total - 1
    if last and end < start:
        return None
    if start >= total:
        return "unsatisfiable"
    return start, min(end, total - 1)


def ranged_reply(req, data, content_type="audio/mpeg"):
    """200 with all of `data` (bytes or Pattern), or 206/416 for a single
    Range; several ranges or a malformed header get the whole content."""
    total = len(data)
    common = [("Accept-Ranges", "bytes")]
    wanted = byte_range(req.header("Range"), total)
    if wanted is None:
        return Response(200, data, content_type, common)
    if wanted == "unsatisfiable":
        page = html_page(416)
        page.headers = common + [("Content-Range", "bytes */%d" % total)]
        return page
    start, end = wanted
    return Response(206, data[start:end + 1], content_type,
                    common + [("Content-Range", "bytes %d-%d/%d" % (start, end, total))])


def parse_form(body):
    """An application/x-www-form-urlencoded body as a dict; first value wins."""
    form = {}
    for name, value in urllib.parse.parse_qsl(body.decode("utf-8", "replace"),
                                              keep_blank_values=True, errors="replace"):
        form.setdefault(name, value)
    return form


def request_cookies(req):
    """(name, value) pairs from every Cookie header of the request."""
    pairs = []
    for name, value in req.headers:
        if name.lower() == "cookie":
            for part in value.split(";"):
                n, eq, v = part.strip().partition("=")
                if eq:
                    pairs.append((n.strip(), v.strip()))
    return pairs


# Characters a cookie value may carry as they are, less '%' so that escaping
# stays unambiguous.
COOKIE_SAFE = "!#$&'()*+-./:<=>?@[]^_`{|}~"


def cookie_value(text):
    return urllib.parse.quote(text, safe=COOKIE_SAFE)


# --------------------------------------------------------------------------
# multipart/form-data

@dataclass
class Part:
    name: str
    filename: Optional[str]
    content_type: Optional[str]
    data: bytes


# What may follow "--boundary" on a delimiter line: "--" closes the body,
# otherwise optional blanks and the line break.
DELIMITER_TAIL = re.compile(rb"--|[ \t]*\r\n")
HEADER_PARAM = re.compile(r';\s*([^\s=;]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;]*))')


def header_params(value):
    """("main value" lower-cased, {param: value}) for headers such as
    Content-Disposition."""
    main = value.split(";", 1)[0].strip().lower()
    params = {}
    for m in HEADER_PARAM.finditer(value):
        if m.group(2) is not None:
            params.setdefault(m.group(1).lower(), re.sub(r'\\(["\\])', r"\1", m.group(2)))
        else:
            params.setdefault(m.group(1).lower(), m.group(3).strip())
    return main, params


def find_delimiter(body, dash, start):
    """(begin, end) of the next delimiter "CRLF--boundary" at or after start;
    at the very start of the body the line break is not needed."""
    if start == 0 and body.startswith(dash) and DELIMITER_TAIL.match(body, len(dash)):
        return 0, len(dash)
    needle = b"\r\n" + dash
    while (i := body.find(needle, start)) >= 0:
        end = i + len(needle)
        if DELIMITER_TAIL.match(body, end):
            return i, end
        start = i + 1  # the boundary text inside content, not a delimiter line
    return None


def parse_part(raw):
    if raw.startswith(b"\r\n"):
        head, data = b"", raw[2:]
    else:
        head, sep, data = raw.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("part headers not followed by a blank line")
    headers = {}
    for line in head.decode("utf-8", "replace").split("\r\n") if head else ():
        name, colon, value = line.partition(":")
        if not colon:
            raise ValueError("part header without a colon")
        headers.setdefault(name.strip().lower(), value.strip())
    kind, params = header_params(headers.get("content-disposition", ""))
    if kind != "form-data" or "name" not in params:
        raise ValueError("part without Content-Disposition: form-data; name=...")
    return Part(params["name"], params.get("filename"), headers.get("content-type"), data)


def parse_multipart(content_type, body):
    """The parts of a multipart/form-data body; ValueError if it is not one.
    Part content is taken byte for byte."""
    kind, params = header_params(content_type or "")
    if kind != "multipart/form-data":
        raise ValueError("Content-Type is not multipart/form-data")
    boundary = params.get("boundary", "")
    if not 1 <= len(boundary) <= 70:
        raise ValueError("missing or bad boundary parameter")
    dash = b"--" + boundary.encode("latin-1", "replace")
    found = find_delimiter(body, dash, 0)
    if found is None:
        raise ValueError("no boundary in the body")
    parts = []
    while True:
        end = found[1]
        if body.startswith(b"--", end):
            return parts  # the close delimiter; anything after it is ignored
        start = body.index(b"\r\n", end) + 2
        found = find_delimiter(body, dash, start)
        if found is None:
            raise ValueError("body ends without the closing boundary")
        parts.append(parse_part(body[start:found[0]]))
