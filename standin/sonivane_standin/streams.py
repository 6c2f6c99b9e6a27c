"""The stream servers the list page's links lead to: the alternative stream
server (/<path piece>/4827150/<first 15 bytes of it>.mp3) and the plain one
on the list's own host (/stream/<name>.mp3)."""

import re

from .bgm_list import ALT_STREAM_DIR, PATHPIECE_HEAD
from .httpcore import Route, html_page, percent_decode, ranged_reply
from .mp3 import build_mp3


class Streams:
    def __init__(self, bgm_list):
        self.alt = {piece: build_mp3(song) for piece, song in bgm_list.alt_songs.items()}
        self.plain = {name: build_mp3(song) for name, song in bgm_list.stream_songs.items()}

    def routes(self):
        get = frozenset({"GET", "HEAD"})
        return [
            Route("alt-stream", get, re.compile(r"/([A-Za-z0-9]+)/%s/([A-Za-z0-9]+)\.mp3" % ALT_STREAM_DIR),
                  self.alt_stream),
            Route("stream", get, re.compile(r"/stream/(.+)\.mp3"), self.stream),
        ]

    def control_routes(self):
        return {}

    def reset(self):
        pass

    def alt_stream(self, req, match):
        piece, head = match.groups()
        data = self.alt.get(piece)
        if data is None or head != piece[:PATHPIECE_HEAD]:
            return html_page(404)
        return ranged_reply(req, data)

    def stream(self, req, match):
        # The name may come with its escapes as written in the list page
        # ("sub%2fsong%7E7") or decoded ("sub/song~7"); both mean the same file.
        data = self.plain.get(percent_decode(match.group(1)))
        if data is None:
            return html_page(404)
        return ranged_reply(req, data)
