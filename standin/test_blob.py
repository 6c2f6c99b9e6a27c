#!/usr/bin/env python3
"""Tests for the download test material under /blob/."""

import hashlib
import time
import unittest

from standin_testkit import ServerTest

PERIOD = bytes((i * 31 + 7) & 0xFF for i in range(256))


def blob(start, stop):
    """Bytes [start, stop) of every blob: byte i is (i * 31 + 7) & 0xFF."""
    first = start % 256
    reps = (stop - start + first) // 256 + 1
    return (PERIOD * reps)[first:first + stop - start]


class BlobTest(ServerTest):
    def test_content_and_ranges(self):
        big = 3 * (1 << 20) + 5   # more than one piece, not a whole number of them
        cases = [
            # (N, Range, status, (start, stop) of the body, Content-Range)
            (0, None, 200, (0, 0), None),
            (0, "bytes=0-", 416, None, "bytes */0"),
            (1, None, 200, (0, 1), None),
            (1000, "bytes=5-9", 206, (5, 10), "bytes 5-9/1000"),
            (1000, "bytes=-3", 206, (997, 1000), "bytes 997-999/1000"),
            (1000, "bytes=1000-", 416, None, "bytes */1000"),
            (big, None, 200, (0, big), None),
            (big, "bytes=1048570-2097160", 206, (1048570, 2097161), "bytes 1048570-2097160/%d" % big),
        ]
        for n, rng, status, part, content_range in cases:
            for tls in (False, True):
                with self.subTest(n=n, range=rng, tls=tls):
                    conn = self.connect(tls)
                    conn.request("GET", "/blob/%d.mp3" % n, headers={"Range": rng} if rng else {})
                    resp = conn.getresponse()
                    body = resp.read()
                    conn.close()
                    self.assertEqual(resp.status, status)
                    self.assertEqual(resp.getheader("Content-Range"), content_range)
                    if part is not None:
                        self.assertEqual(resp.getheader("Content-Type"), "audio/mpeg")
                        self.assertEqual(int(resp.getheader("Content-Length")), part[1] - part[0])
                        self.assertEqual(body, blob(*part))

    def test_limits_and_head(self):
        status, headers, body = self.request("HEAD", "/blob/209715200.mp3", tls=False)
        self.assertEqual((status, headers["Content-Length"], body), (200, "209715200", b""))
        for path in ("/blob/209715201.mp3", "/blob/-1.mp3", "/blob/99999999999.mp3", "/blob/1.mp3x"):
            with self.subTest(path=path):
                self.assertEqual(self.request("GET", path, tls=False)[0], 404)

    def test_50_mib_is_fast(self):
        n = 50 << 20
        conn = self.connect(tls=False, timeout=10)
        t0 = time.monotonic()
        conn.request("GET", "/blob/%d.mp3" % n)
        resp = conn.getresponse()
        digest, length = hashlib.sha256(), 0
        while piece := resp.read(1 << 20):
            digest.update(piece)
            length += len(piece)
        elapsed = time.monotonic() - t0
        conn.close()
        self.assertEqual(length, n)
        self.assertEqual(digest.hexdigest(), hashlib.sha256(blob(0, n)).hexdigest())
        self.assertLess(elapsed, 2.0)  # the client's reading included


if __name__ == "__main__":
    unittest.main()
