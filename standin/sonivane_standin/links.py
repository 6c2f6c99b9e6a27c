"""Links that look fine and are not, for the link check: an error page
served as 200, a 403 with an XML body, an empty song, a signed song link and
a slow one."""

import re

from .httpcore import Route, Response, dropped, html_page, parse_query, ranged_reply
from .mp3 import build_mp3
from .search import CATALOGUE

ERROR_PAGE = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>出错了</title></head>"
              "<body><p>您访问的歌曲不存在或已下架。</p></body></html>\n").encode("utf-8")
ACCESS_DENIED = (b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                 b"<Message>Access Denied</Message></Error>\n")
SLOW_DEFAULT = 2.0
SLOW_MAX = 30.0


class Links:
    def __init__(self, stopping):
        self.stopping = stopping
        self.song = build_mp3(CATALOGUE[0])

    def routes(self):
        return [Route("links", frozenset({"GET", "HEAD"}),
                      re.compile(r"/links/(error-page|forbidden|empty|signed|slow)\.mp3"), self.link)]

    def control_routes(self):
        return {}

    def reset(self):
        pass

    def link(self, req, match):
        kind = match.group(1)
        if kind == "error-page":
            return Response(200, ERROR_PAGE, "text/html; charset=utf-8")
        if kind == "forbidden":
            return Response(403, ACCESS_DENIED, "application/xml")
        if kind == "empty":
            return Response(200, b"", "audio/mpeg")
        if kind == "slow":
            try:
                delay = float(parse_query(req.query).get("delay", SLOW_DEFAULT))
            except ValueError:
                return html_page(400, "delay must be a number of seconds")
            if self.stopping.wait(min(max(delay, 0.0), SLOW_MAX)):
                return dropped()
        # "signed": whatever the query says, the song.
        return ranged_reply(req, self.song)

