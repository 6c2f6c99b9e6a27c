#!/usr/bin/env python3
"""Tests for the music search service."""

import urllib.parse
import unittest

from standin_testkit import SEARCH, ServerTest


class SearchTest(ServerTest):
    def assert_hit(self, body, song_id, name):
        marker = b", list:[ {id:%d,songname:" % song_id
        self.assertIn(marker, body[:180])
        self.assertIn(('songname:"%s"' % name).encode("utf-8"), body)

    def test_hits_and_misses(self):
        esc = lambda s: urllib.parse.quote(s, safe="")
        cases = [
            # (w as sent, expected id or None)
            (esc("晴天乐队"), 97773),
            (esc("晴天"), 97773),
            ("Night%20DriveThe%20Lanterns", 20481),
            (esc("Paper Boats陈一帆"), 41999),
            ("Night+DriveThe+Lanterns", None),   # '+' is not a blank here
            (esc("乐队晴天"), None),
            (esc("晴天乐"), None),
            ("", None),
        ]
        for w, song_id in cases:
            with self.subTest(w=w):
                status, headers, body = self.search(w, tls=song_id is not None)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "application/x-javascript; charset=utf-8")
                self.assertTrue(body.startswith(b"searchCallback({code:0,data:{song:{"))
                self.assertTrue(body.endswith(b"}})"))
                if song_id is None:
                    self.assertIn(b"totalnum:0,list:[]}", body)
                else:
                    self.assert_hit(body, song_id, next(
                        n for i, n in [(97773, "晴天"), (20481, "Night Drive"), (41999, "Paper Boats")]
                        if i == song_id))

    def test_raw_blanks_and_raw_utf8_in_target(self):
        for words, song_id, name in [("Night DriveThe Lanterns", 20481, "Night Drive"),
                                     ("晴天乐队", 97773, "晴天")]:
            with self.subTest(words=words):
                target = (SEARCH + "?w=" + words + "&p=1").encode("utf-8")
                reply = self.raw(b"GET " + target + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                self.assertTrue(reply.startswith(b"HTTP/1.1 200 "), reply[:60])
                self.assert_hit(reply.partition(b"\r\n\r\n")[2], song_id, name)
                entry = self.logged()[-1]
                self.assertEqual(entry["target"].encode("latin-1"), target)
                self.assertEqual(entry["version"], "HTTP/1.1")

    def test_search_reply_override_until_reset(self):
        canned = "searchCallback({code:1}) \xff".encode("latin-1")
        self.request("POST", "/__standin/search-reply", canned)
        self.assertEqual(self.search("anything")[2], canned)
        self.assertEqual(self.search("%E6%99%B4%E5%A4%A9")[2], canned)
        self.request("POST", "/__standin/reset")
        self.assertIn(b"{id:97773,", self.search("%E6%99%B4%E5%A4%A9")[2])


if __name__ == "__main__":
    unittest.main()
