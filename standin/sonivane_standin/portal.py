"""The portal: sign-in and the check whether a file is stored."""

import re
import secrets
import threading

from .httpcore import Route, cookie_value, json_reply, parse_form, request_cookies

SESSION_COOKIE = "portal_session"
USER_COOKIE = "portal_user"


class Portal:
    def __init__(self, storage):
        self.storage = storage
        self.lock = threading.Lock()
        self.sessions = set()  # portal_session values handed out by /signin

    def routes(self):
        return [
            Route("signin", frozenset({"POST"}), re.compile(r"/signin"), self.signin),
            Route("file-stat", frozenset({"POST"}), re.compile(r"/bucket/file-stat"), self.file_stat),
        ]

    def control_routes(self):
        return {}

    def reset(self):
        with self.lock:
            self.sessions.clear()

    def signin(self, req, match):
        form = parse_form(req.body)
        username = form.get("username")
        if not username or "password" not in form:
            return json_reply({"ok": False, "error": "username and password are required"}, 400)
        session = secrets.token_hex(16)
        with self.lock:
            self.sessions.add(session)
        resp = json_reply({"ok": True})
        resp.headers = [
            ("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (SESSION_COOKIE, session)),
            ("Set-Cookie", "%s=%s; Path=/" % (USER_COOKIE, cookie_value(username))),
        ]
        return resp

    def file_stat(self, req, match):
        form = parse_form(req.body)
        if "bucket" not in form or "key" not in form:
            return json_reply({"error": "bucket and key are required"}, 400)
        with self.lock:
            signed_in = any(name == SESSION_COOKIE and value in self.sessions
                            for name, value in request_cookies(req))
        return json_reply({"signed_in": signed_in, "exists": self.storage.has(form["key"])})
