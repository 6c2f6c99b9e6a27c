"""The upload endpoint, the public download host for what was uploaded, and
the song MP3 files."""

import hashlib
import hmac
import re
import threading

from .httpcore import (Route, html_page, json_reply, parse_multipart, percent_decode,
                       ranged_reply)
from .mp3 import build_mp3
from .search import CATALOGUE

UPLOAD_FIELDS = ("name", "token", "key", "file")
DEFAULT_UPLOAD_TOKEN = (
    "sonivane-demo-upload-access-key-00000001"
    ":c29uaXZhbmUtZGVtby1zaWduISE="
    ":eyJzY29wZSI6InFxNDgyNzE1MCIsImRlYWRsaW5lIjoxODkzNDU2MDAwLCJkZW1vIjoic29uaXZhbmUh")


class Storage:
    def __init__(self, upload_token=DEFAULT_UPLOAD_TOKEN):
        self.lock = threading.Lock()
        self.startup_token = upload_token.encode("utf-8")
        self.token = self.startup_token
        self.uploads = {}    # key -> file content
        self.served_other = set()  # keys whose public link serves another file
        self.mp3s = {song.id: build_mp3(song) for song in CATALOGUE}

    def routes(self):
        return [
            Route("upload", frozenset({"POST"}), re.compile(r"/"), self.upload),
            Route("mp3", frozenset({"GET", "HEAD"}), re.compile(r"/(.+)"), self.mp3),
        ]

    def control_routes(self):
        return {("POST", "upload-token"): self.control_upload_token,
                ("GET", "uploads"): self.control_uploads,
                ("POST", "serve-other"): self.control_serve_other}

    def reset(self):
        with self.lock:
            self.uploads.clear()
            self.served_other.clear()
            self.token = self.startup_token

    def has(self, key):
        with self.lock:
            return key in self.uploads

    def upload(self, req, match):
        try:
            parts = parse_multipart(req.header("Content-Type"), req.body)
        except ValueError as e:
            return json_reply({"error": "bad multipart body: %s" % e}, 400)
        first = {}
        for part in parts:
            first.setdefault(part.name, part)
        text = lambda name: first[name].data.decode("utf-8", "replace") if name in first else None
        file = first.get("file")
        req.multipart = {
            "fields": {name: text(name) for name in UPLOAD_FIELDS if name != "file"},
            "file": file and {"filename": file.filename, "content_type": file.content_type,
                              "length": len(file.data),
                              "sha256": hashlib.sha256(file.data).hexdigest()},
        }
        missing = [name for name in UPLOAD_FIELDS if name not in first]
        if missing:
            return json_reply({"error": "missing field(s): " + ", ".join(missing)}, 400)
        key = text("key")
        if not key:
            return json_reply({"error": "empty key"}, 400)
        with self.lock:
            if not hmac.compare_digest(first["token"].data, self.token):
                return json_reply({"error": "bad token"}, 401)
            if key in self.uploads:
                # A stored file is never overwritten.
                return json_reply({"error": "key exists"}, 409)
            self.uploads[key] = file.data
        return json_reply({"key": key, "hash": hashlib.sha1(file.data).hexdigest()})

    def mp3(self, req, match):
        key = match.group(1)
        with self.lock:
            stored = key if key in self.uploads else percent_decode(key)
            data = self.uploads.get(stored)
            if data is not None and stored in self.served_other:
                # Same length, other bytes: as a storage that mixed files up.
                data = bytes(b ^ 0xFF for b in data)
        if data is None:
            song = re.fullmatch(r"(\d+)\.mp3", key)
            if song is None:
                return None  # neither an upload nor a song: not found
            data = self.mp3s.get(int(song.group(1)))
        if data is None:
            return html_page(404)
        return ranged_reply(req, data)

    def control_upload_token(self, req):
        if not req.body:
            return json_reply({"ok": False, "error": "the body must hold the token"}, 400)
        with self.lock:
            self.token = req.body
        return json_reply({"ok": True})

    def control_serve_other(self, req):
        key = req.body.decode("utf-8", "replace")
        if not key:
            return json_reply({"ok": False, "error": "the body must hold the key"}, 400)
        with self.lock:
            self.served_other.add(key)
        return json_reply({"ok": True})

    def control_uploads(self, req):
        with self.lock:
            listing = {key: {"length": len(data), "sha256": hashlib.sha256(data).hexdigest()}
                       for key, data in self.uploads.items()}
        return json_reply(listing)
