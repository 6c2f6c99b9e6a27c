#!/usr/bin/env python3
"""Tests for injected faults and scripted replies."""

import base64
import http.client
import json
import ssl
import time
import unittest

from standin_testkit import SEARCH, ServerTest, split_reply


class FaultTest(ServerTest):
    def test_status_with_count_reverts(self):
        self.fault(route="search", mode="status", status=503, count=2)
        self.fault(route="mp3", mode="status", status=500)
        self.assertEqual(self.mp3_status(), 500)
        for expected in (503, 503, 200):
            status, headers, body = self.search("x")
            self.assertEqual(status, expected)
        self.assertIn(b"<html>", self.request("GET", "/97773.mp3")[2])
        self.fault(route="mp3", mode="none")
        self.assertEqual(self.mp3_status(), 200)
        self.assertEqual([e["status"] for e in self.logged()], [500, 503, 503, 200, 500, 200])

    def mp3_status(self):
        return self.request("GET", "/97773.mp3")[0]

    def test_wildcard_applies_to_every_route(self):
        self.fault(route="*", mode="status", status=502, count=3)
        self.assertEqual([self.search("x")[0], self.mp3_status(), self.request("GET", "/nope")[0],
                          self.mp3_status()], [502, 502, 502, 200])

    def test_close_drops_connection_after_logging(self):
        self.fault(route="mp3", mode="close", count=1)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
            self.request("GET", "/97773.mp3")
        self.assertEqual(self.mp3_status(), 200)
        self.assertEqual([e["status"] for e in self.logged()], [None, 200])

    def test_slow_and_drip_delay_the_answer(self):
        self.request("POST", "/__standin/search-reply", b"abcde")
        self.fault(route="search", mode="slow", delay=0.3, count=1)
        t0 = time.monotonic()
        self.assertEqual(self.search("x")[2], b"abcde")
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)

        self.fault(route="search", mode="drip", delay=0.1, count=1)
        conn = self.connect()
        t0 = time.monotonic()
        conn.request("GET", SEARCH + "?w=x")
        resp = conn.getresponse()
        headers_after = time.monotonic() - t0
        self.assertEqual(resp.read(), b"abcde")
        self.assertLess(headers_after, 0.3)
        self.assertGreaterEqual(time.monotonic() - t0, 0.5)
        conn.close()

    def test_endless_body_goes_on(self):
        self.fault(route="*", mode="endless", count=1)
        conn = self.connect()
        conn.request("GET", "/97773.mp3")
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        self.assertIsNone(resp.getheader("Content-Length"))
        self.assertEqual(len(resp.read(3 << 20)), 3 << 20)
        conn.close()

    def test_trickle_reads_the_body_slowly_then_answers(self):
        self.fault(route="*", mode="trickle", delay=0.1, count=1)
        body = b"b" * (4 * 65536)
        t0 = time.monotonic()
        status, _, _ = self.request("POST", "/anything", body)
        self.assertEqual(status, 404)
        # Three pauses between four pieces.
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)
        self.assertEqual(self.logged()[-1]["body_length"], len(body))

    def test_silent_never_answers_but_blocks_nobody(self):
        self.fault(route="search", mode="silent", count=1)
        with self.assertRaises(TimeoutError):
            self.search("x", timeout=0.5)
        self.assertEqual(self.search("x", timeout=2)[0], 200)
        self.assertEqual([e["status"] for e in self.logged()], [None, 200])

    def test_truncate_sends_half_the_body_then_closes(self):
        self.fault(route="blob", mode="truncate", count=2)
        reply = self.raw(b"GET /blob/1001.mp3 HTTP/1.1\r\nHost: h\r\n\r\n")  # keep-alive asked
        status_line, lines, body = split_reply(reply)
        self.assertEqual(status_line, "HTTP/1.1 200 OK")
        self.assertIn(("Content-Length", "1001"), lines)
        self.assertEqual(body, bytes((i * 31 + 7) & 0xFF for i in range(500)))
        with self.assertRaises(http.client.IncompleteRead):
            self.request("GET", "/blob/1001.mp3", headers={"Range": "bytes=1-"})
        self.assertEqual(len(self.request("GET", "/blob/1001.mp3")[2]), 1001)
        self.assertEqual([e["status"] for e in self.logged()], [200, 206, 200])

    def test_bigheaders_then_normal_body(self):
        self.fault(route="mp3", mode="bigheaders", count=1)
        conn = self.connect()
        conn.request("GET", "/97773.mp3", headers={"Range": "bytes=0-2"})
        resp = conn.getresponse()
        self.assertEqual((resp.status, resp.read()), (206, b"ID3"))
        fillers = [(n, v) for n, v in resp.getheaders() if n.startswith("X-Filler-")]
        self.assertEqual(fillers[0][0], "X-Filler-000")
        self.assertGreater(sum(len(n) + len(v) + 4 for n, v in fillers), 60 * 1024)
        self.assertLess(sum(len(n) + len(v) + 4 for n, v in fillers), 70 * 1024)
        conn.request("GET", "/97773.mp3", headers={"Range": "bytes=0-2"})  # same connection
        resp = conn.getresponse()
        self.assertEqual((resp.status, resp.read(), resp.getheader("X-Filler-000")), (206, b"ID3", None))
        conn.close()

    def test_redirect_loop_points_at_the_same_target(self):
        self.fault(route="mp3", mode="redirect-loop")
        for tls, scheme, port in ((False, "http", self.http_addr[1]), (True, "https", self.https_addr[1])):
            with self.subTest(tls=tls):
                target = "/97773.mp3?a=1&b=%20"
                for _ in range(3):  # following it leads back to it, again and again
                    status, headers, _ = self.request("GET", target, tls=tls)
                    self.assertEqual(status, 302)
                    location = headers["Location"]
                    self.assertEqual(location, "%s://127.0.0.1:%d/97773.mp3?a=1&b=%%20" % (scheme, port))
                    target = location.split(str(port), 1)[1]
        reply = self.raw(b"GET http://proxied.invalid/97773.mp3 HTTP/1.1\r\nConnection: close\r\n\r\n")
        self.assertIn(("Location", "http://proxied.invalid/97773.mp3"), split_reply(reply)[1])
        self.fault(route="mp3", mode="none")
        self.assertEqual(self.mp3_status(), 200)

    def test_bad_fault_settings_rejected(self):
        for settings in ({"mode": "silent"}, {"route": "search", "mode": "explode"},
                     {"route": "search", "mode": "status", "status": 99},
                     {"route": "search", "mode": "slow", "count": 0}):
            with self.subTest(settings=settings):
                self.assertEqual(self.request("POST", "/__standin/fault", json.dumps(settings))[0], 400)

    def test_reset_clears_faults(self):
        self.fault(route="*", mode="status", status=500)
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.mp3_status(), 200)


class ScriptedTest(ServerTest):
    def test_reply_is_sent_as_scripted(self):
        filler = [["X-Filler-%02d" % i, "f" * 60] for i in range(30)]
        cookies = [["Set-Cookie", "a=1; path=/"], ["Set-Cookie", "b=2"],
                   ["set-cookie", "c=3; Domain=localhost; HttpOnly"]]
        headers = [["Content-Type", "text/plain; charset=gbk"]] + filler + cookies
        body = b"\x00scripted\r\n\xff"
        self.script(path="/portal/landing", status=302, headers=headers,
                    body_b64=base64.b64encode(body).decode())
        for tls, request in [
                (False, b"GET /portal/landing?x=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"),
                (True, b"POST /portal/landing HTTP/1.0\r\nContent-Length: 2\r\n\r\nhi")]:
            with self.subTest(tls=tls):
                reply = self.raw(request, tls=tls)
                status_line, lines, got_body = split_reply(reply)
                self.assertEqual(status_line, "HTTP/1.1 302 Found")
                self.assertGreater(len(reply.partition(b"\r\n\r\n")[0]), 2048)
                names = [n.lower() for n, _ in lines]
                self.assertEqual([n for n, _ in lines[:2]], ["Date", "Server"])
                self.assertEqual(lines[2:2 + len(headers)], [tuple(h) for h in headers])
                self.assertEqual(lines[2 + len(headers):],
                                 [("Content-Length", str(len(body))), ("Connection", "close")])
                self.assertEqual(names.count("content-type"), 1)
                self.assertEqual(got_body, body)
        # The client side sees every Set-Cookie line, in order.
        conn = self.connect()
        conn.request("HEAD", "/portal/landing")
        resp = conn.getresponse()
        self.assertEqual([v for n, v in resp.getheaders() if n.lower() == "set-cookie"],
                         [v for _, v in cookies])
        conn.close()
        self.assertEqual({e["route"] for e in self.logged()}, {"scripted"})

    def test_count_replace_and_precedence(self):
        song = "/97773.mp3"
        self.script(path=song, status=503, body_b64=base64.b64encode(b"old").decode())
        self.script(path=song, status=500, body_b64=base64.b64encode(b"new").decode(), count=2)
        self.script(path="/other", status=200, body_b64=base64.b64encode(b"other").decode())
        got = [self.request("GET", song)[::2], self.request("GET", "/other")[::2],
               self.request("HEAD", song)[::2],
               self.request("GET", song, headers={"Range": "bytes=0-2"})[::2],
               self.request("GET", "/other", tls=False)[::2]]
        self.assertEqual(got, [(500, b"new"), (200, b"other"), (500, b""), (206, b"ID3"), (200, b"other")])
        self.assertEqual([e["route"] for e in self.logged()],
                         ["scripted", "scripted", "scripted", "mp3", "scripted"])
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.request("GET", "/other")[0], 404)

    def test_faults_apply_to_scripted_replies(self):
        self.script(path="/s", status=200, body_b64=base64.b64encode(b"ok").decode())
        self.fault(route="scripted", mode="status", status=502, count=1)
        self.fault(route="*", mode="close", count=1)
        self.assertEqual(self.request("GET", "/s")[0], 502)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
            self.request("GET", "/s")
        self.assertEqual(self.request("GET", "/s")[::2], (200, b"ok"))

    def test_bad_scripts_rejected(self):
        for settings in ({"status": 200}, {"path": "no-slash"}, {"path": "/a?b=1"},
                         {"path": "/__standin/requests"}, {"path": "/a", "status": 99},
                         {"path": "/a", "count": 0}, {"path": "/a", "body_b64": "%%%"},
                         {"path": "/a", "headers": [["Bad Name", "x"]]},
                         {"path": "/a", "headers": [["X", "a\r\nInjected: 1"]]},
                         {"path": "/a", "headers": [["X", "\u6674"]]},
                         {"path": "/a", "headers": ["XY"]},
                         {"path": "/a", "headers": [["Content-Length", "3"]]}):
            with self.subTest(settings=settings):
                self.assertEqual(self.request("POST", "/__standin/script", json.dumps(settings))[0], 400)
        self.assertEqual(self.request("GET", "/a")[0], 404)


if __name__ == "__main__":
    unittest.main()
