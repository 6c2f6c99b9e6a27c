#!/usr/bin/env python3
"""Tests for the request plumbing, the request log and start-up."""

import base64
import hashlib
import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

from sonivane_standin.bgm_list import list_links
from standin_testkit import (SEARCH, SERVER, UPLOAD_TOKEN, ServerTest, multipart, split_addr,
                             split_reply, start_server, stop_server)


class RequestLogTest(ServerTest):
    def test_log_keeps_request_as_sent(self):
        self.raw(b"POST /some/where?b=2&a=%201 HTTP/1.0\r\nX-Zeta: 1\r\nHost: h\r\n"
                 b"x-alpha:  two words \r\nContent-Length: 5\r\n\r\nhello", tls=True)
        self.raw(b"PUT /chunky HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                 b"3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\nTrailer: x\r\n\r\n")
        self.request("GET", "/__standin/requests")  # control requests stay out of the log
        first, second = self.logged()
        self.assertEqual({k: first[k] for k in ("seq", "scheme", "method", "target", "path",
                                                "query", "version", "status")},
                         {"seq": 1, "scheme": "https", "method": "POST",
                          "target": "/some/where?b=2&a=%201", "path": "/some/where",
                          "query": "b=2&a=%201", "version": "HTTP/1.0", "status": 404})
        self.assertEqual(first["headers"], [["X-Zeta", "1"], ["Host", "h"],
                                            ["x-alpha", "two words"], ["Content-Length", "5"]])
        self.assertEqual(base64.b64decode(first["body_b64"]), b"hello")
        self.assertEqual((second["seq"], second["method"], base64.b64decode(second["body_b64"])),
                         (2, "PUT", b"abcdefg"))
        with open(os.path.join(self.tmp.name, "state", "requests.jsonl")) as f:
            self.assertEqual([json.loads(line) for line in f], [first, second])

    def test_malformed_request_lines_are_answered_and_logged(self):
        cases = [
            (b"GET /a\xe4b c HTTP/1.1\r\nConnection: close\r\n\r\n", b"HTTP/1.1 404 ", "/a\xe4b c"),
            (b"GET /no-version\r\n\r\n", b"HTTP/1.1 400 ", "/no-version"),
            (b"G(T / HTTP/1.1\r\n\r\n", b"HTTP/1.1 400 ", "/"),
        ]
        for line, status_line, target in cases:
            with self.subTest(line=line):
                self.assertTrue(self.raw(line).startswith(status_line))
                entry = self.logged()[-1]
                self.assertEqual(entry["target"], target)
                self.assertEqual(entry["status"], int(status_line.split()[1]))

    def test_reset_clears_log(self):
        self.request("GET", "/x")
        self.assertEqual(len(self.logged()), 1)
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.logged(), [])


class ProxyFormTest(ServerTest):
    def test_absolute_targets_are_served_and_logged(self):
        cases = [
            # (target as sent, tls, status, part of the body, path, query)
            ("http://127.0.0.1:9/97773.mp3?from=proxy", False, 200, b"ID3", "/97773.mp3", "from=proxy"),
            ("HTTP://example.invalid" + SEARCH + "?w=%E6%99%B4%E5%A4%A9", False, 200,
             b"{id:97773,", SEARCH, "w=%E6%99%B4%E5%A4%A9"),
            ("https://localhost:1/nowhere", True, 404, b"<html>", "/nowhere", ""),
            ("http://example.invalid?x=1", False, 404, b"<html>", "/", "x=1"),
        ]
        for target, tls, status, part, path, query in cases:
            with self.subTest(target=target):
                reply = self.raw(b"GET %s HTTP/1.1\r\nHost: example.invalid\r\nConnection: close\r\n\r\n"
                                 % target.encode(), tls=tls)
                status_line, _, body = split_reply(reply)
                self.assertEqual(int(status_line.split()[1]), status)
                self.assertIn(part, body)
                entry = self.logged()[-1]
                self.assertEqual((entry["target"], entry["path"], entry["query"], entry["proxied"]),
                                 (target, path, query, True))
        self.request("GET", "/97773.mp3?x")
        self.assertFalse(self.logged()[-1]["proxied"])


class BodyLogTest(ServerTest):
    def test_body_digest_and_cut_off(self):
        pattern = bytes(range(256)) * 4096   # 1 MiB
        cases = [
            # (body, tls, kept in the log in full)
            (b"", False, True),
            (pattern, False, True),            # exactly the default limit
            (pattern + b"x", True, False),
            (pattern * 2, False, False),
            (pattern * 10, True, False),
        ]
        for body, tls, kept in cases:
            with self.subTest(length=len(body), tls=tls):
                t0 = time.monotonic()
                status, _, _ = self.request("PUT", "/sink", body, tls=tls)
                self.assertEqual(status, 404)
                self.assertLess(time.monotonic() - t0, 3.0)
                entry = self.logged()[-1]
                self.assertEqual(entry["body_length"], len(body))
                self.assertEqual(entry["body_sha256"], hashlib.sha256(body).hexdigest())
                logged = entry["body_b64"]
                self.assertEqual(None if logged is None else base64.b64decode(logged),
                                 body if kept else None)


class KeepAliveLatencyTest(ServerTest):
    def test_small_replies_are_not_held_back(self):
        # Blob replies go out as two writes (headers, then body); without
        # TCP_NODELAY the second waits for the client's delayed ACK (~40 ms).
        for tls in (False, True):
            with self.subTest(tls=tls):
                conn = self.connect(tls)
                conn.request("GET", "/blob/16.mp3")
                conn.getresponse().read()   # connection set up
                t0 = time.monotonic()
                for _ in range(20):
                    conn.request("GET", "/blob/16.mp3")
                    self.assertEqual(len(conn.getresponse().read()), 16)
                elapsed = time.monotonic() - t0
                conn.close()
                self.assertLess(elapsed, 0.4, "20 round trips took %.3f s" % elapsed)


class CommandLineOptionsTest(ServerTest):
    server_args = ("--upload-token", "tok:en==", "--stream-host-fragment", "cdn-7.example")

    def test_upload_token_and_stream_host_fragment(self):
        body, ctype = multipart([("name", "a"), ("token", "tok:en=="), ("key", "k.mp3"),
                                 ("file", "a.mp3", "audio/mpeg", b"x")])
        self.assertEqual(self.request("POST", "/", body, {"Content-Type": ctype})[0], 200)
        self.assertEqual(self.upload("k2.mp3", b"x", token=UPLOAD_TOKEN)[0], 401)
        self.request("POST", "/__standin/reset")   # back to the start-up token
        self.assertEqual(self.request("POST", "/", body, {"Content-Type": ctype})[0], 200)

        host = "127.0.0.1:%d" % self.http_addr[1]
        page = self.request("GET", "/qqmusic/getMusic.php?qq=4827150", tls=False)[2]
        for link in list_links(host, "cdn-7.example"):
            with self.subTest(link=link.link_id):
                self.assertIn(b'href="%s"' % link.href.encode(), page)
                self.assertEqual(self.request("GET", link.play_path, tls=False)[0], 200)
        self.assertIn(b"%2F%2Fcdn-7.example.com%2F", page)

    def test_bad_options_are_refused(self):
        for args in (["--stream-host-fragment", "a/b"], ["--stream-host-fragment", "x" * 40],
                     ["--upload-token", ""]):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, SERVER, "--state-dir",
                                         os.path.join(self.tmp.name, "refused"), *args],
                                        capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertNotIn(b"READY", result.stdout)


class LifecycleTest(unittest.TestCase):
    def test_start_stop_and_reuse_of_state_dir(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = os.path.join(tmp, "new", "state")
            proc, ready = start_server(state, certificates=False)
            with open(os.path.join(state, "ready.json")) as f:
                self.assertEqual(json.load(f), ready)
            self.assertEqual(ready["ca"], os.path.join(state, "ca.pem"))
            # The certificate verifies under both names it is issued for.
            ctx = ssl.create_default_context(cafile=ready["ca"])
            port = split_addr(ready["https"])[1]
            for host in ("127.0.0.1", "localhost"):
                with self.subTest(host=host):
                    conn = http.client.HTTPSConnection(host, port, context=ctx, timeout=5)
                    conn.request("GET", "/97773.mp3", headers={"Range": "bytes=0-2"})
                    self.assertEqual(conn.getresponse().read(), b"ID3")
                    conn.close()
            with open(ready["ca"], "rb") as f:
                ca = f.read()
            proc.stdin.close()  # --exit-on-stdin-eof
            self.assertEqual(proc.wait(timeout=5), 0)
            proc.stdout.close()
            proc.stderr.close()

            proc, _ = start_server(state, certificates=False)
            self.assertEqual(stop_server(proc), 0)
            with open(os.path.join(state, "ca.pem"), "rb") as f:
                self.assertEqual(f.read(), ca, "existing CA was replaced")

    def test_refuses_non_loopback_host(self):
        result = subprocess.run([sys.executable, SERVER, "--state-dir", "/nonexistent/x",
                                 "--host", "0.0.0.0"], capture_output=True, timeout=10)
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn(b"READY", result.stdout)


if __name__ == "__main__":
    unittest.main()
