#!/usr/bin/env python3
"""Tests for the links that look fine and are not, and a storage that serves
another file than the one uploaded."""

import time
import unittest

from standin_testkit import ServerTest


class LinksTest(ServerTest):
    def test_kinds(self):
        song = self.mp3(97773)
        cases = [
            # (path, status, Content-Type, what the body starts with)
            ("/links/error-page.mp3", 200, "text/html; charset=utf-8", b"<!DOCTYPE html>"),
            ("/links/forbidden.mp3", 403, "application/xml", b"<?xml"),
            ("/links/empty.mp3", 200, "audio/mpeg", b""),
            ("/links/signed.mp3?vkey=AB12&Expires=1800000000", 200, "audio/mpeg", b"ID3"),
            ("/links/slow.mp3?delay=0", 200, "audio/mpeg", b"ID3"),
        ]
        for path, status, content_type, start in cases:
            with self.subTest(path=path):
                got_status, headers, body = self.request("GET", path, tls=False)
                self.assertEqual((got_status, headers["Content-Type"]), (status, content_type))
                self.assertTrue(body.startswith(start), body[:40])
                if start == b"":
                    self.assertEqual(body, b"")
        self.assertEqual(self.request("GET", "/links/signed.mp3", tls=False)[2], song)
        status, headers, body = self.request("GET", "/links/signed.mp3", headers={"Range": "bytes=0-9"}, tls=False)
        self.assertEqual((status, headers["Content-Range"], body), (206, "bytes 0-9/%d" % len(song), song[:10]))
        self.assertEqual(self.request("GET", "/links/other.mp3", tls=False)[0], 404)

    def test_slow_waits_its_delay(self):
        started = time.monotonic()
        self.assertEqual(self.request("GET", "/links/slow.mp3?delay=0.4", tls=False)[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.assertEqual(self.request("GET", "/links/slow.mp3?delay=x", tls=False)[0], 400)

    def test_serve_other(self):
        data = bytes(range(256)) * 3
        self.assertEqual(self.upload("mixed.mp3", data)[0], 200)
        self.assertEqual(self.upload("kept.mp3", data)[0], 200)
        self.assertEqual(self.request("POST", "/__standin/serve-other", b"mixed.mp3")[0], 200)
        served = self.request("GET", "/mixed.mp3", tls=False)[2]
        self.assertEqual(len(served), len(data))
        self.assertNotEqual(served[:64], data[:64])
        self.assertEqual(self.request("GET", "/kept.mp3", tls=False)[2], data)
        self.assertEqual(self.uploads()["mixed.mp3"]["length"], len(data))
        self.assertEqual(self.request("POST", "/__standin/serve-other", b"")[0], 400)
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.upload("mixed.mp3", data)[0], 200)
        self.assertEqual(self.request("GET", "/mixed.mp3", tls=False)[2], data)


if __name__ == "__main__":
    unittest.main()
