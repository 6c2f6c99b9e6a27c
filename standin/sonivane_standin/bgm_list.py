"""The background-music list service: an HTML page (GBK) listing the songs
a QQ number has, as links the client takes the stream link out of.

The client picks the stream link out of each href by byte position (1-based,
counted in the href exactly as written in the page), so the links are laid
out to the byte here. Every href starts "http://" + Host + "/" + filler + "?",
the filler sized per request so that "url=" starts at byte 25, 26 or 27.
See the package documentation for the three kinds of links."""

import hashlib
import html
import re
import threading
import urllib.parse
from dataclasses import dataclass

from .httpcore import Response, Route, dropped, parse_query, percent_decode
from .mp3 import Song

LIST_PATH = "/qqmusic/getMusic.php"
LIST_CONTENT_TYPE = "text/html; charset=gbk"
FAILING_NUMBER = "10000"             # its lookup fails: the connection is dropped
NUMBER = re.compile(r"[0-9]{5,11}")
DEFAULT_STREAM_HOST_FRAGMENT = "streams.music-demo"
STREAM_HOST_FRAGMENT = re.compile(r"[A-Za-z0-9.-]{1,39}")
ALT_STREAM_DIR = "4827150"
PATHPIECE_END = 104                  # byte of the href where the path piece ends
PATHPIECE_HEAD = 15                  # the alternative file name is this much of it
FILLER = "playlist" * 4

STREAM_SERVER, OTHER_HOST, LOWER_ESCAPES = "stream-server", "other-host", "lower-escapes"
NEW_WINDOW = 'target="_blank"'
OPEN_IN_WINDOW = "onclick=\"window.open(this.getAttribute('href'));return false;\""
ALBUM = Song(0, "", "群星", "背景音乐", 180)


@dataclass(frozen=True)
class ListSong:
    link_id: str
    kind: str
    url_at: int      # byte of the href where "url=" starts
    name: str
    file: str = ""   # other kinds: the file name as written in the href, less ".mp3"
    attrs: str = NEW_WINDOW  # song links ask for a new window of their own

    @property
    def song(self):
        return Song(0, self.name, ALBUM.singer, ALBUM.album, ALBUM.interval)


LIST_SONGS = (
    ListSong("song-alt-25", STREAM_SERVER, 25, "夏夜的风"),
    ListSong("song-alt-26", STREAM_SERVER, 26, "城市之光"),
    ListSong("song-alt-27", STREAM_SERVER, 27, "慢慢走"),
    ListSong("song-other", OTHER_HOST, 25, "远方的信", "bgm-far-letter"),
    ListSong("song-lower", LOWER_ESCAPES, 25, "雨后彩虹", "sub%2fsong%7E7"),
    ListSong("song-blank", STREAM_SERVER, 25, "小星星"),
    ListSong("song-open", STREAM_SERVER, 26, "老街", attrs=OPEN_IN_WINDOW),
)


@dataclass(frozen=True)
class Link:
    link_id: str
    kind: str
    name: str
    href: str
    picked: str      # what the client takes out of the href: the path piece,
                     # or the whole stream link for the other kinds
    play_path: str   # the path the client then asks for (on the alternative
                     # stream server for the stream-server kind, else on Host)


def link_prefix(host, url_at):
    """"http://HOST/FILLER?" sized so that "url=" follows at byte url_at;
    the shortest possible when the host is too long for that."""
    fill = max(url_at - 1 - len("http://") - len(host) - len("/?"), 0)
    return "http://%s/%s?" % (host, FILLER[:fill])


def pathpiece(song, fragment):
    """Letters and digits, ending at byte PATHPIECE_END of the href when
    "url=" starts at song.url_at; distinct per song in its first 15 bytes."""
    length = PATHPIECE_END - (song.url_at - 1) - len("url=http%3A%2F%2F") \
        - len(fragment) - len(".com%2F")
    return hashlib.sha256(("bgm:" + song.link_id).encode()).hexdigest()[:length]


def quote_name(name):
    return urllib.parse.quote(name, safe="")  # UTF-8, upper-case hex


def list_links(host, fragment=DEFAULT_STREAM_HOST_FRAGMENT):
    """The links of a list page served for this Host value, in page order."""
    links = []
    for song in LIST_SONGS:
        prefix = link_prefix(host, song.url_at)
        tail = "&songname=" + quote_name(song.name)
        if song.kind == STREAM_SERVER:
            piece = pathpiece(song, fragment)
            href = (prefix + "url=http%3A%2F%2F" + fragment + ".com%2F" + piece
                    + "%2F01%2Fsong.mp3" + tail)
            play = "/%s/%s/%s.mp3" % (piece, ALT_STREAM_DIR, piece[:PATHPIECE_HEAD])
            links.append(Link(song.link_id, song.kind, song.name, href, piece, play))
        else:
            href = prefix + "url=http%3A%2F%2F" + host + "%2Fstream%2F" + song.file + ".mp3" + tail
            play = "/stream/" + song.file.replace("%2F", "/") + ".mp3"
            links.append(Link(song.link_id, song.kind, song.name, href, "http://" + host + play, play))
    return links


def list_page(title, body):
    page = ('<!DOCTYPE html>\n<html><head><meta charset="gbk"><title>%s</title>\n'
            "<style>body{font-size:16px} a.song{display:block;height:30px;"
            "line-height:30px;margin:4px 0}</style></head>\n<body><h1>%s</h1>\n%s</body></html>\n"
            % (title, title, body))
    return page.encode("gbk", "xmlcharrefreplace")


class BgmList:
    def __init__(self, fragment=DEFAULT_STREAM_HOST_FRAGMENT):
        if not STREAM_HOST_FRAGMENT.fullmatch(fragment):
            raise ValueError("the stream host fragment must be 1 to 39 letters, digits, '.' or '-'")
        self.fragment = fragment
        self.lock = threading.Lock()
        # The songs behind the links, by what the stream servers are asked for.
        self.alt_songs = {pathpiece(s, fragment): s.song
                          for s in LIST_SONGS if s.kind == STREAM_SERVER}
        self.stream_songs = {percent_decode(s.file): s.song
                             for s in LIST_SONGS if s.kind != STREAM_SERVER}
        heads = {piece[:PATHPIECE_HEAD] for piece in self.alt_songs}
        assert len(heads) == len(self.alt_songs), "path pieces must differ in their first bytes"

    def routes(self):
        return [Route("bgm-list", frozenset({"GET"}), re.compile(re.escape(LIST_PATH)), self.bgm_list)]

    def control_routes(self):
        return {}

    def reset(self):
        pass

    def bgm_list(self, req, match):
        # type (背景音乐) is not checked: this service has only the one list.
        number = percent_decode(parse_query(req.query).get("qq", ""))
        if number == FAILING_NUMBER:
            return dropped()
        title = "QQ号 %s 的背景音乐" % html.escape(number)
        if not NUMBER.fullmatch(number):
            return Response(200, list_page(title, "<p>背景音乐列表为空。</p>\n"), LIST_CONTENT_TYPE)
        lines = []
        for link, song in zip(list_links(req.host, self.fragment), LIST_SONGS):
            attrs = (" " + song.attrs) if song.attrs else ""
            lines.append('<a id="%s" class="song" href="%s"%s>%s</a>\n'
                         % (link.link_id, link.href, attrs, html.escape(link.name)))
        return Response(200, list_page(title, "".join(lines)), LIST_CONTENT_TYPE)
