#!/usr/bin/env python3
"""Tests for the portal, the upload endpoint and the MP3 downloads."""

import hashlib
import json
import re
import unittest
import urllib.parse

from standin_testkit import UPLOAD_TOKEN, ServerTest, multipart, sha256


class StorageTest(ServerTest):
    def form(self, target, fields, cookie=None, tls=True):
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
        if cookie:
            headers["Cookie"] = cookie
        conn = self.connect(tls)
        conn.request("POST", target, urllib.parse.urlencode(fields), headers)
        resp = conn.getresponse()
        reply = resp.status, resp.getheaders(), resp.read()
        conn.close()
        return reply

    def file_stat(self, key, cookie=None, tls=True):
        status, _, body = self.form("/bucket/file-stat", {"bucket": "music", "key": key}, cookie, tls)
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_signin_then_file_stat(self):
        status, headers, body = self.form("/signin", {"username": "张三 a@b;c", "password": "p&w=",
                                                      "remember": "true"})
        self.assertEqual((status, json.loads(body)), (200, {"ok": True}))
        cookies = [v for n, v in headers if n == "Set-Cookie"]
        self.assertEqual(len(cookies), 2, headers)
        m = re.fullmatch(r"portal_session=([0-9a-f]{32}); Path=/; HttpOnly", cookies[0])
        self.assertTrue(m, cookies[0])
        self.assertEqual(cookies[1], "portal_user=%E5%BC%A0%E4%B8%89%20a@b%3Bc; Path=/")
        session = m.group(1)
        self.upload("20144198533456789.mp3", b"data")
        cases = [
            # (Cookie header, key, tls, expected)
            (None, "20144198533456789.mp3", True, {"signed_in": False, "exists": True}),
            ("portal_session=" + session, "nope.mp3", True, {"signed_in": True, "exists": False}),
            ("a=1; portal_session=%s; portal_user=x" % session, "20144198533456789.mp3", False,
             {"signed_in": True, "exists": True}),
            ("portal_session=" + "0" * 32, "20144198533456789.mp3", True,
             {"signed_in": False, "exists": True}),
            ("portal_user=" + session, "nope.mp3", True, {"signed_in": False, "exists": False}),
        ]
        for cookie, key, tls, expected in cases:
            with self.subTest(cookie=cookie, key=key):
                self.assertEqual(self.file_stat(key, cookie, tls), expected)
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.file_stat("20144198533456789.mp3", "portal_session=" + session),
                         {"signed_in": False, "exists": False})

    def test_upload_is_byte_exact_and_downloadable(self):
        boundary_like = b"\r\n------sonivane7MA4YWxkTrZu0gWX\r\n--"
        files = [
            ("20144198533456789.mp3",
             b"ID3\x00\r\n\r\n\x00\xff" + boundary_like + bytes(range(256)) + b"\r\n"),
            ("20144198533400000.mp3", b""),
        ]
        for key, data in files:
            with self.subTest(key=key):
                status, _, body = self.upload(key, data, tls=key.endswith("9.mp3"))
                self.assertEqual((status, json.loads(body)),
                                 (200, {"key": key, "hash": hashlib.sha1(data).hexdigest()}))
                entry = self.logged()[-1]
                self.assertEqual((entry["route"], entry["multipart"]), ("upload", {
                    "fields": {"name": "song.mp3", "token": UPLOAD_TOKEN, "key": key},
                    "file": {"filename": "song.mp3", "content_type": "application/octet-stream",
                             "length": len(data), "sha256": hashlib.sha256(data).hexdigest()}}))
        data = files[0][1]
        n = len(data)
        cases = [
            # (method, key, Range, status, body, Content-Range)
            ("GET", files[0][0], None, 200, data, None),
            ("GET", files[0][0], "bytes=3-12", 206, data[3:13], "bytes 3-12/%d" % n),
            ("HEAD", files[0][0], "bytes=-4", 206, b"", "bytes %d-%d/%d" % (n - 4, n - 1, n)),
            ("GET", files[1][0], None, 200, b"", None),
            ("GET", files[1][0], "bytes=0-", 416, None, "bytes */0"),
            ("GET", "20144198533411111.mp3", None, 404, None, None),
        ]
        for method, key, rng, status, body, content_range in cases:
            with self.subTest(method=method, key=key, range=rng):
                conn = self.connect(tls=False)
                conn.request(method, "/" + key, headers={"Range": rng} if rng else {})
                resp = conn.getresponse()
                got = resp.read()
                conn.close()
                self.assertEqual(resp.status, status)
                self.assertEqual(resp.getheader("Content-Range"), content_range)
                if body is not None:
                    self.assertEqual(got, body)
                    self.assertEqual(resp.getheader("Content-Type"), "audio/mpeg")
        self.assertEqual(self.request("GET", "/97773.mp3", headers={"Range": "bytes=0-2"})[2], b"ID3")

    def test_bad_uploads_answer_400(self):
        good, ctype = multipart([("name", "a"), ("token", "t"), ("key", "k"),
                                 ("file", "a.mp3", "audio/mpeg", b"x")])
        cases = [
            # (Content-Type, body, expected fields in the log or None)
            ("application/octet-stream", good, None),
            ("multipart/form-data", good, None),
            (ctype, good[:-30], None),                                   # no closing boundary
            (ctype, good.replace(b"form-data; ", b"", 1), None),         # part without a name
            (ctype, multipart([("name", "a"), ("key", "k"), ("file", "a.mp3", "audio/mpeg", b"x")])[0],
             {"name": "a", "token": None, "key": "k"}),
            (ctype, multipart([("name", "a"), ("token", "t"), ("key", "k")])[0],
             {"name": "a", "token": "t", "key": "k"}),
        ]
        for content_type, body, fields in cases:
            with self.subTest(content_type=content_type, body=body[-40:]):
                status, headers, reply = self.request("POST", "/", body, {"Content-Type": content_type})
                self.assertEqual(status, 400)
                self.assertIn("error", json.loads(reply))
                multipart_log = self.logged()[-1]["multipart"]
                self.assertEqual(multipart_log and multipart_log["fields"], fields)
        self.assertEqual(self.request("GET", "/k")[0], 404)


    def test_token_and_existing_keys(self):
        key = "20144198533456789.mp3"
        first, second = b"first upload", b"second upload, longer"
        cases = [
            # (token, data, status, reply)
            (UPLOAD_TOKEN + "x", first, 401, {"error": "bad token"}),
            (UPLOAD_TOKEN[:-1], first, 401, {"error": "bad token"}),
            ("", first, 401, {"error": "bad token"}),
            (UPLOAD_TOKEN, first, 200, {"key": key, "hash": hashlib.sha1(first).hexdigest()}),
            (UPLOAD_TOKEN, second, 409, {"error": "key exists"}),
            ("wrong", second, 401, {"error": "bad token"}),
        ]
        for token, data, status, reply in cases:
            with self.subTest(token=token[-8:], status=status):
                got_status, _, body = self.upload(key, data, token=token)
                self.assertEqual((got_status, json.loads(body)), (status, reply))
                self.assertEqual(self.logged()[-1]["route"], "upload")
        # Only the accepted upload is stored, unchanged by the later attempts.
        self.assertEqual(self.uploads(), {key: {"length": len(first), "sha256": sha256(first)}})
        self.assertEqual(self.request("GET", "/" + key, tls=False)[2], first)
        self.assertEqual(self.file_stat("other.mp3"), {"signed_in": False, "exists": False})

    def test_upload_token_control_until_reset(self):
        self.assertEqual(self.request("POST", "/__standin/upload-token", b"")[0], 400)
        self.assertEqual(self.request("POST", "/__standin/upload-token", "新的:token".encode())[0], 200)
        self.assertEqual(self.upload("a.mp3", b"a")[0], 401)
        self.assertEqual(self.upload("a.mp3", b"a", token="新的:token")[0], 200)
        self.request("POST", "/__standin/reset")
        self.assertEqual(self.uploads(), {})
        self.assertEqual(self.upload("a.mp3", b"a", token="新的:token")[0], 401)
        self.assertEqual(self.upload("a.mp3", b"a")[0], 200)


class Mp3Test(ServerTest):
    def test_mp3_is_parseable(self):
        data = self.mp3(97773)
        self.assertEqual(data[:5], b"ID3\x04\x00")
        size_bytes = data[6:10]
        self.assertTrue(all(b < 0x80 for b in size_bytes))
        tag_size = sum(b << (7 * (3 - i)) for i, b in enumerate(size_bytes))
        tag = data[10:10 + tag_size]
        self.assertIn(b"TIT2\x00\x00\x00\x07\x00\x00\x03" + "晴天".encode(), tag)
        self.assertIn(b"TPE1", tag)
        pos, frames = 10 + tag_size, 0
        while pos < len(data):
            header = data[pos:pos + 4]
            self.assertEqual(header[:3], b"\xff\xfb\x90", "frame %d" % frames)
            self.assertEqual(header[3] >> 6, 3, "mono")
            pos += 417 + ((header[2] >> 1) & 1)
            frames += 1
        self.assertEqual(pos, len(data))
        self.assertAlmostEqual(frames * 1152 / 44100, 3.0, delta=0.1)

    def test_unknown_id_is_404(self):
        self.assertEqual(self.request("GET", "/12345.mp3")[0], 404)
        self.assertEqual(self.request("GET", "/97773.mp3x")[0], 404)

    def test_ranges_on_one_keep_alive_connection(self):
        full = self.mp3()
        n = len(full)
        cases = [
            # (Range header, status, expected body slice, Content-Range)
            (None, 200, slice(None), None),
            ("bytes=0-99", 206, slice(0, 100), "bytes 0-99/%d" % n),
            ("bytes=100-", 206, slice(100, None), "bytes 100-%d/%d" % (n - 1, n)),
            ("bytes=-50", 206, slice(n - 50, None), "bytes %d-%d/%d" % (n - 50, n - 1, n)),
            ("bytes=-%d" % (n + 10), 206, slice(None), "bytes 0-%d/%d" % (n - 1, n)),
            ("bytes=%d-%d" % (n - 5, n + 100), 206, slice(n - 5, None), "bytes %d-%d/%d" % (n - 5, n - 1, n)),
            ("bytes=%d-" % n, 416, None, "bytes */%d" % n),
            ("bytes=-0", 416, None, "bytes */%d" % n),
            ("bytes=0-1,5-6", 200, slice(None), None),
            ("bytes=5-2", 200, slice(None), None),
            ("pages=1-2", 200, slice(None), None),
        ]
        conn = self.connect()
        sock_ids = set()
        for method in ("GET", "HEAD"):
            for rng, status, part, content_range in cases:
                with self.subTest(method=method, range=rng):
                    conn.request(method, "/97773.mp3", headers={"Range": rng} if rng else {})
                    sock_ids.add(id(conn.sock))
                    resp = conn.getresponse()
                    body = resp.read()
                    self.assertEqual(resp.status, status)
                    self.assertEqual(resp.getheader("Content-Range"), content_range)
                    self.assertEqual(resp.getheader("Accept-Ranges"), "bytes")
                    if part is not None:
                        self.assertEqual(resp.getheader("Content-Type"), "audio/mpeg")
                        self.assertEqual(int(resp.getheader("Content-Length")), len(full[part]))
                        self.assertEqual(body, full[part] if method == "GET" else b"")
        conn.close()
        self.assertEqual(len(sock_ids), 1, "connection was not kept alive")

    def test_connection_closes_when_asked(self):
        for request in (b"GET /97773.mp3 HTTP/1.0\r\nRange: bytes=0-9\r\n\r\n",
                        b"GET /97773.mp3 HTTP/1.1\r\nRange: bytes=0-9\r\nConnection: close\r\n\r\n"):
            with self.subTest(request=request):
                reply = self.raw(request)  # returns only once the server closes
                self.assertTrue(reply.startswith(b"HTTP/1.1 206 "))
                self.assertEqual(len(reply.partition(b"\r\n\r\n")[2]), 10)


if __name__ == "__main__":
    unittest.main()
