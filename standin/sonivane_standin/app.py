"""The stand-in as a whole: its services, routing, the request log, faults,
scripted replies and the control routes."""

import base64
import json
import os
import re
import threading
from dataclasses import dataclass
from typing import Optional

from .blob import Blobs
from .bgm_list import DEFAULT_STREAM_HOST_FRAGMENT, BgmList
from .httpcore import (CONTROL_PREFIX, DEFAULT_LOG_BODY_MAX, TOKEN, Response, html_page,
                       json_reply)
from .links import Links
from .portal import Portal
from .search import MusicSearch
from .storage import DEFAULT_UPLOAD_TOKEN, Storage
from .streams import Streams


@dataclass
class Fault:
    mode: str
    delay: float = 0.0
    status: int = 503
    remaining: Optional[int] = None  # None = until changed or reset


@dataclass
class Script:
    status: int
    headers: list
    body: bytes
    remaining: Optional[int] = None  # None = until replaced or reset


FAULT_MODES = ("none", "silent", "slow", "status", "close", "drip",
               "truncate", "bigheaders", "redirect-loop", "trickle", "endless")
NOT_FOUND_ROUTE = "notfound"
SCRIPTED_ROUTE = "scripted"
# Headers the stand-in writes itself; scripts may not bring their own.
SERVER_HEADERS = frozenset({"date", "server", "content-length", "connection", "transfer-encoding"})


class StandIn:
    def __init__(self, state_dir, log_body_max=DEFAULT_LOG_BODY_MAX,
                 upload_token=DEFAULT_UPLOAD_TOKEN, stream_host_fragment=DEFAULT_STREAM_HOST_FRAGMENT):
        self.state_dir = state_dir
        self.log_path = os.path.join(state_dir, "requests.jsonl")
        self.log_body_max = log_body_max
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.log = []
        self.faults = {}
        self.scripts = {}    # path -> Script
        open(self.log_path, "w").close()

        self.storage = Storage(upload_token)
        self.bgm_list = BgmList(stream_host_fragment)
        # Earlier services have a request first; the storage comes last, as
        # its download route takes any path that names an upload.
        self.services = [MusicSearch(), Portal(self.storage), self.bgm_list,
                         Streams(self.bgm_list), Blobs(), Links(self.stopping), self.storage]
        self.routes = [route for service in self.services for route in service.routes()]
        self.control_routes = {
            ("GET", "requests"): self.control_requests,
            ("POST", "reset"): self.control_reset,
            ("POST", "fault"): self.control_fault,
            ("POST", "script"): self.control_script,
            ("POST", "shutdown"): self.control_shutdown,
        }
        for service in self.services:
            self.control_routes.update(service.control_routes())

    # -- dispatch

    def match(self, req):
        """(route name, response) for a service request."""
        scripted = self.take_script(req.route_path)
        if scripted is not None:
            return SCRIPTED_ROUTE, scripted
        for route in self.routes:
            m = route.pattern.fullmatch(req.route_path)
            if m and req.method in route.methods:
                resp = route.handler(req, m)
                if resp is not None:
                    return route.name, resp
        return NOT_FOUND_ROUTE, html_page(404)

    def body_pace(self, req):
        """Seconds to pause after each piece of this request's body: the
        "trickle" fault of its route (or of "*"), left in place for the
        answer; None to read the body at full speed."""
        route = next((r.name for r in self.routes if r.pattern.fullmatch(req.route_path)), NOT_FOUND_ROUTE)
        with self.lock:
            for key in (route, "*"):
                fault = self.faults.get(key)
                if fault is not None:
                    return fault.delay if fault.mode == "trickle" else None
        return None

    def take_script(self, path):
        """The scripted reply for this path, counting the script down if limited."""
        with self.lock:
            script = self.scripts.get(path)
            if script is None:
                return None
            if script.remaining is not None:
                script.remaining -= 1
                if script.remaining <= 0:
                    del self.scripts[path]
        return Response(script.status, script.body, None, list(script.headers))

    def control(self, req):
        name = req.route_path[len(CONTROL_PREFIX):]
        handler = self.control_routes.get((req.method, name))
        return handler(req) if handler else html_page(404, "unknown control request")

    def record(self, req, route, status):
        with self.lock:
            entry = req.log_entry(len(self.log) + 1, route, status, self.log_body_max)
            self.log.append(entry)
            with open(self.log_path, "a") as f:
                f.write(json.dumps(entry) + "\n")

    def take_fault(self, route):
        """The fault to apply to this request, counting it down if limited."""
        with self.lock:
            for key in (route, "*"):
                fault = self.faults.get(key)
                if fault is None:
                    continue
                if fault.remaining is not None:
                    fault.remaining -= 1
                    if fault.remaining <= 0:
                        del self.faults[key]
                return fault
        return None

    # -- control routes

    def control_requests(self, req):
        with self.lock:
            return json_reply(list(self.log))

    def control_reset(self, req):
        with self.lock:
            self.log.clear()
            self.faults.clear()
            self.scripts.clear()
            open(self.log_path, "w").close()
        for service in self.services:
            service.reset()
        return json_reply({"ok": True})

    def control_fault(self, req):
        try:
            settings = json.loads(req.body.decode("utf-8"))
            route = settings["route"]
            mode = settings.get("mode", "none")
            delay = float(settings.get("delay", 0.0))
            status = int(settings.get("status", 503))
            count = settings.get("count")
            if not isinstance(route, str) or mode not in FAULT_MODES:
                raise ValueError("route must be a name or '*', mode one of %s" % ", ".join(FAULT_MODES))
            if delay < 0 or not 200 <= status <= 599:
                raise ValueError("delay must be >= 0 and status within 200..599")
            if count is not None and (not isinstance(count, int) or count < 1):
                raise ValueError("count must be a positive integer")
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            return json_reply({"ok": False, "error": str(e)}, 400)
        with self.lock:
            if mode == "none":
                self.faults.pop(route, None)
            else:
                self.faults[route] = Fault(mode, delay, status, count)
        return json_reply({"ok": True})

    def control_script(self, req):
        try:
            settings = json.loads(req.body.decode("utf-8"))
            path = settings["path"]
            status = settings.get("status", 200)
            headers = settings.get("headers", [])
            body = base64.b64decode(settings.get("body_b64", ""), validate=True)
            count = settings.get("count")
            if not isinstance(path, str) or not path.startswith("/") or "?" in path \
                    or path.startswith(CONTROL_PREFIX):
                raise ValueError("path must start with '/', carry no query and not be a control path")
            if not isinstance(status, int) or not 200 <= status <= 599:
                raise ValueError("status must be an integer within 200..599")
            if count is not None and (not isinstance(count, int) or count < 1):
                raise ValueError("count must be a positive integer")
            if not isinstance(headers, list):
                raise ValueError("headers must be a list of [name, value] pairs")
            lines = []
            for header in headers:
                name, value = header if isinstance(header, list) and len(header) == 2 else (None, None)
                if not isinstance(name, str) or not TOKEN.fullmatch(name) \
                        or not isinstance(value, str) or re.search(r"[\r\n]", value):
                    raise ValueError("bad header %r" % (header,))
                if name.lower() in SERVER_HEADERS:
                    raise ValueError("%s is written by the stand-in itself" % name)
                value.encode("latin-1")
                lines.append((name, value))
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            return json_reply({"ok": False, "error": str(e)}, 400)
        with self.lock:
            self.scripts[path] = Script(status, lines, body, count)
        return json_reply({"ok": True})

    def control_shutdown(self, req):
        threading.Timer(0.05, self.stopping.set).start()  # answer first
        return json_reply({"ok": True})
