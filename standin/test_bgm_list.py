#!/usr/bin/env python3
"""Tests for the background-music list service and the stream servers its
links lead to."""

import html.parser
import unittest

from standin_testkit import DISCONNECTED, ServerTest, id3_title

from sonivane_standin.bgm_list import list_links

LIST = "/qqmusic/getMusic.php?qq=%s&type=%%E8%%83%%8C%%E6%%99%%AF%%E9%%9F%%B3%%E4%%B9%%90"
ALT_URL_AT = {"song-alt-25": 25, "song-alt-26": 26, "song-alt-27": 27, "song-blank": 25, "song-open": 26}


def picked_by_client(href, alt_host="ALT"):
    """What the client plays for a link, worked out the way it does: by byte
    positions for the stream server kind, else "%2F" -> "/" after "url="."""
    raw = href.encode("latin-1")
    url_at = raw.index(b"url=") + 1                   # 1-based
    if b"streams.music-demo.com%2F" in raw:
        start = url_at + len("url=http%3A%2F%2Fstreams.music-demo.com%2F")
        piece = raw[start - 1:104].decode()
        assert raw[104:109] == b"%2F01", raw
        return url_at, "http://%s/%s/4827150/%s.mp3" % (alt_host, piece, piece[:15])
    link = raw[url_at - 1 + 4:raw.index(b"&songname=")].decode()
    return url_at, link.replace("http%3A%2F%2F", "http://").replace("%2F", "/")


class Anchors(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.anchors.append(dict(attrs))


class LinkLayoutTest(unittest.TestCase):
    def test_byte_positions_for_every_host_length(self):
        # Hosts of 11 to 15 bytes all fit the layout.
        for host in ("127.0.0.1:41234", "127.0.0.1:8080", "localhost:443", "[::1]:41234"):
            links = list_links(host)
            self.assertEqual([l.link_id for l in links],
                             ["song-alt-25", "song-alt-26", "song-alt-27", "song-other",
                              "song-lower", "song-blank", "song-open"])
            heads = set()
            for link in links:
                with self.subTest(host=host, link=link.link_id):
                    self.assertTrue(link.href.startswith("http://%s/" % host))
                    self.assertLess(len(link.href.encode()), 219)
                    self.assertTrue(link.href.isascii())
                    url_at, played = picked_by_client(link.href)
                    if link.kind == "stream-server":
                        self.assertEqual(url_at, ALT_URL_AT[link.link_id])
                        self.assertRegex(link.picked, r"^[a-z0-9]+$")
                        self.assertEqual(played, "http://ALT" + link.play_path)
                        heads.add(link.picked[:15])
                    else:
                        self.assertEqual(url_at, 25)
                        self.assertEqual(played, link.picked)
                        self.assertEqual(played, "http://" + host + link.play_path)
                    self.assertTrue(link.href.endswith(
                        "&songname=" + "".join("%%%02X" % b for b in link.name.encode())))
            self.assertEqual(len(heads), 5, "path pieces must differ in their first 15 bytes")

        long_host = "music-list.stand-in.localhost.example.invalid.test.x:41234"
        self.assertEqual(len(long_host), 58)
        self.assertLess(max(len(l.href) for l in list_links(long_host)), 219)

        other, lower = list_links("127.0.0.1:41234")[3:5]
        self.assertEqual(picked_by_client(other.href)[1], "http://127.0.0.1:41234/stream/bgm-far-letter.mp3")
        self.assertEqual(picked_by_client(lower.href)[1], "http://127.0.0.1:41234/stream/sub%2fsong%7E7.mp3")

    def test_other_fragment_keeps_piece_end(self):
        for link in list_links("127.0.0.1:41234", "cdn.x")[:3]:
            with self.subTest(link=link.link_id):
                end = link.href.index("%2F01%2Fsong.mp3")
                self.assertEqual(end, 104)
                self.assertEqual(link.href[end - len(link.picked):end], link.picked)
                self.assertIn("%2F%2Fcdn.x.com%2F" + link.picked, link.href)


class ListServiceTest(ServerTest):
    def get_list(self, qq, host=None):
        conn = self.connect(tls=False)
        conn.putrequest("GET", LIST % qq, skip_host=host is not None)
        if host is not None:
            conn.putheader("Host", host)
        conn.endheaders()
        resp = conn.getresponse()
        reply = resp.status, resp.getheader("Content-Type"), resp.read()
        conn.close()
        return reply

    def test_page_for_a_number(self):
        host = "127.0.0.1:%d" % self.http_addr[1]
        status, ctype, body = self.get_list("%34%38%32%37%31%35%30")   # 4827150, escaped
        self.assertEqual((status, ctype), (200, "text/html; charset=gbk"))
        page = body.decode("gbk")
        self.assertIn("<title>QQ号 4827150 的背景音乐</title>", page)
        self.assertNotRegex(page, r"(?i)\bsrc=|<link|url\(|@import")  # nothing from elsewhere
        parser = Anchors()
        parser.feed(page)
        links = list_links(host)
        self.assertEqual([a["id"] for a in parser.anchors], [l.link_id for l in links])
        for link, anchor in zip(links, parser.anchors):
            with self.subTest(link=link.link_id):
                # The href bytes in the page are exactly the laid-out ones.
                self.assertIn(b' href="%s"' % link.href.encode(), body)
                self.assertEqual(anchor["class"], "song")
        extras = {a["id"]: (a.get("target"), a.get("onclick")) for a in parser.anchors}
        # Every song link asks for a new window: by its target, or by script.
        self.assertEqual(extras.pop("song-open"), (None, "window.open(this.getAttribute('href'));return false;"))
        self.assertEqual(set(extras.values()), {("_blank", None)})
        self.assertRegex(page, r"a\.song\{display:block;height:30px")
        self.assertIn("夏夜的风</a>", page)

    def test_odd_host_header_falls_back_to_listener_address(self):
        status, _, body = self.get_list("123456", host='x"><script>')
        self.assertEqual(status, 200)
        self.assertNotIn(b"<script>", body)
        self.assertIn(b'href="http://127.0.0.1:%d/' % self.http_addr[1], body)

    def test_other_values_get_an_empty_list(self):
        for qq in ("1234", "123456789012", "12345a", "", "%3Cb%3E10000", "%E4%B8%AD"):
            with self.subTest(qq=qq):
                status, ctype, body = self.get_list(qq)
                self.assertEqual((status, ctype), (200, "text/html; charset=gbk"))
                page = body.decode("gbk")
                self.assertIn("列表为空", page)
                self.assertNotIn("<a ", page)
                self.assertNotIn("<b>", page)
        for qq in ("12345", "12345678901"):
            with self.subTest(qq=qq):
                self.assertEqual(self.get_list(qq)[2].decode("gbk").count('class="song"'), 7)

    def test_failing_number_drops_the_connection(self):
        for qq in ("10000", "%31%30%30%30%30"):
            with self.subTest(qq=qq):
                with self.assertRaises(DISCONNECTED):
                    self.get_list(qq)
        self.assertEqual([(e["route"], e["status"]) for e in self.logged()], [("bgm-list", None)] * 2)


class StreamServersTest(ServerTest):
    def test_every_listed_link_plays_with_ranges(self):
        host = "127.0.0.1:%d" % self.http_addr[1]
        for link in list_links(host):
            paths = [link.play_path]
            if link.kind == "lower-escapes":
                paths += ["/stream/sub/song~7.mp3", "/stream/sub%2Fsong~7.mp3"]
            for path in paths:
                with self.subTest(path=path):
                    status, headers, full = self.request("GET", path, tls=False)
                    self.assertEqual((status, headers["Content-Type"]), (200, "audio/mpeg"))
                    self.assertEqual(id3_title(full), link.name)
                    conn = self.connect(tls=False)
                    for method, want in (("GET", full[5:15]), ("HEAD", b"")):
                        conn.request(method, path, headers={"Range": "bytes=5-14"})
                        resp = conn.getresponse()
                        self.assertEqual((resp.status, resp.read()), (206, want))
                        self.assertEqual(resp.getheader("Content-Range"), "bytes 5-14/%d" % len(full))
                    conn.close()
        self.assertEqual({e["route"] for e in self.logged()}, {"alt-stream", "stream"})

    def test_unknown_streams_are_404(self):
        piece = list_links("h:1")[0].picked
        other = list_links("h:1")[1].picked
        for path in ["/%s/4827150/%s.mp3" % (piece, other[:15]),      # head of another piece
                     "/%s/4827150/%s.mp3" % (piece, piece[:14]),
                     "/%s/4827150/%s.mp3" % (piece[:-1], piece[:15]),
                     "/%s/4827151/%s.mp3" % (piece, piece[:15]),
                     "/stream/nope.mp3", "/stream/sub%2fsong%7E8.mp3"]:
            with self.subTest(path=path):
                self.assertEqual(self.request("GET", path, tls=False)[0], 404)


if __name__ == "__main__":
    unittest.main()
