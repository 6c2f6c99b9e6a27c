"""The music search service and the song catalogue behind it."""

import json
import re
import threading

from .httpcore import Response, Route, json_reply, parse_query, percent_decode
from .mp3 import Song

SEARCH_PATH = "/fcgi-bin/fcg_weixin_music_search.fcg"
SEARCH_CONTENT_TYPE = "application/x-javascript; charset=utf-8"
# Clients look for the song id right after this, near the start of the reply.
SEARCH_ID_MARKER = b", list:[ {id:"
SEARCH_MARKER_WINDOW = 180

CATALOGUE = [
    Song(97773, "晴天", "乐队", "午后的雨", 269),
    Song(10234, "海边的风", "林小雨", "潮汐", 231),
    Song(20481, "Night Drive", "The Lanterns", "Neon Roads", 204),
    Song(30007, "月光小路", "Echo Tree", "Moonwalks", 247),
    Song(41999, "Paper Boats", "陈一帆", "Harbour", 188),
]
SONGS_BY_ID = {song.id: song for song in CATALOGUE}


def search_reply(query):
    """The JSONP reply for a search query string (raw, percent-encoded)."""
    words = percent_decode(parse_query(query).get("w", "")).strip()
    # w is the song name directly followed by the singer, or the name alone.
    hit = next((s for s in CATALOGUE if words in (s.name + s.singer, s.name)), None)
    keyword = json.dumps(words, ensure_ascii=False)
    if hit is None:
        return ('searchCallback({code:0,data:{song:{curnum:0,curpage:1,totalnum:0,'
                'list:[]},keyword:%s}})' % keyword).encode("utf-8")
    q = lambda s: json.dumps(s, ensure_ascii=False)
    body = ('searchCallback({code:0,data:{song:{curnum:1,curpage:1,totalnum:1, list:[ '
            '{id:%d,songname:%s,singername:%s,albumname:%s,interval:%d}]},keyword:%s}})'
            % (hit.id, q(hit.name), q(hit.singer), q(hit.album), hit.interval, keyword)
            ).encode("utf-8")
    marker = SEARCH_ID_MARKER + str(hit.id).encode() + b",songname:"
    pos = body.find(marker)
    assert 0 <= pos and pos + len(marker) <= SEARCH_MARKER_WINDOW, "id marker too late"
    return body


class MusicSearch:
    def __init__(self):
        self.lock = threading.Lock()
        self.override = None  # bytes the search answers with instead, until reset

    def routes(self):
        return [Route("search", frozenset({"GET"}), re.compile(re.escape(SEARCH_PATH)), self.search)]

    def control_routes(self):
        return {("POST", "search-reply"): self.control_search_reply}

    def reset(self):
        with self.lock:
            self.override = None

    def search(self, req, match):
        with self.lock:
            override = self.override
        body = override if override is not None else search_reply(req.query)
        return Response(200, body, SEARCH_CONTENT_TYPE)

    def control_search_reply(self, req):
        with self.lock:
            self.override = req.body
        return json_reply({"ok": True})
