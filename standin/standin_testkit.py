"""What the stand-in's tests share: starting and stopping a server process,
a test case base with request helpers, and reply and body builders."""

import atexit
import hashlib
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "standin.py")
SEARCH = "/fcgi-bin/fcg_weixin_music_search.fcg"
UPLOAD_TOKEN = ("sonivane-demo-upload-access-key-00000001:c29uaXZhbmUtZGVtby1zaWduISE=:"
                "eyJzY29wZSI6InFxNDgyNzE1MCIsImRlYWRsaW5lIjoxODkzNDU2MDAwLCJkZW1vIjoic29uaXZhbmUh")
DISCONNECTED = (http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)

_certificates = None


def shared_certificates():
    """A directory with a test CA and server certificate, made once per test
    run; servers started with copies of it skip making their own."""
    global _certificates
    if _certificates is None:
        sys.path.insert(0, HERE)
        from sonivane_standin.certs import ensure_certificates
        _certificates = tempfile.mkdtemp(prefix="standin-certs-")
        atexit.register(shutil.rmtree, _certificates, True)
        ensure_certificates(_certificates)
    return _certificates


def start_server(state_dir, *extra, certificates=True):
    if certificates:
        os.makedirs(state_dir, exist_ok=True)
        for name in ("ca.pem", "ca.key", "server.pem", "server.key"):
            shutil.copy(os.path.join(shared_certificates(), name), state_dir)
    proc = subprocess.Popen(
        [sys.executable, SERVER, "--state-dir", state_dir, "--exit-on-stdin-eof", *extra],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if not line.startswith("READY "):
        proc.kill()
        raise RuntimeError("no READY line: %r %s" % (line, proc.stderr.read()))
    fields = dict(part.split("=", 1) for part in line.split()[1:])
    return proc, fields


def stop_server(proc):
    proc.terminate()
    code = proc.wait(timeout=5)
    proc.stdin.close()
    proc.stdout.close()
    proc.stderr.close()
    return code


def split_addr(addr):
    host, port = addr.rsplit(":", 1)
    return host, int(port)


def split_reply(reply):
    """(status line, [(name, value), ...], body) of a raw HTTP/1.1 reply."""
    head, _, body = reply.partition(b"\r\n\r\n")
    status_line, *lines = head.decode("latin-1").split("\r\n")
    return status_line, [tuple(line.split(": ", 1)) for line in lines], body


def multipart(parts, boundary="----sonivane7MA4YWxkTrZu0gW"):
    """A multipart/form-data body from (name, value) and (name, filename, type, data)."""
    out = []
    for part in parts:
        if len(part) == 2:
            name, value = part
            out.append(b'--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                       % (boundary.encode(), name.encode(), value.encode()))
        else:
            name, filename, ctype, data = part
            out.append(b'--%s\r\nContent-Disposition: form-data; name="%s"; filename="%s"\r\n'
                       b'Content-Type: %s\r\n\r\n%s\r\n'
                       % (boundary.encode(), name.encode(), filename.encode(), ctype.encode(), data))
    out.append(b"--%s--\r\n" % boundary.encode())
    return b"".join(out), "multipart/form-data; boundary=" + boundary


def id3_title(data):
    """The TIT2 text of an MP3 made by the stand-in."""
    assert data[:3] == b"ID3", data[:10]
    size = sum(b << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
    tag = data[10:10 + size]
    i = tag.index(b"TIT2")
    length = sum(b << (7 * (3 - i)) for i, b in enumerate(tag[i + 4:i + 8]))
    return tag[i + 11:i + 10 + length].decode("utf-8")


class ServerTest(unittest.TestCase):
    """Each class runs its own server; every test starts from a reset one."""

    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.proc, cls.ready = start_server(os.path.join(cls.tmp.name, "state"), *cls.server_args)
        cls.http_addr = split_addr(cls.ready["http"])
        cls.https_addr = split_addr(cls.ready["https"])
        cls.tls = ssl.create_default_context(cafile=cls.ready["ca"])
        cls.tls.check_hostname = True

    @classmethod
    def tearDownClass(cls):
        code = stop_server(cls.proc)
        cls.tmp.cleanup()
        assert code == 0, "server exited with %r" % code

    def setUp(self):
        self.request("POST", "/__standin/reset")

    def connect(self, tls=True, host=None, timeout=5):
        if tls:
            host = host or self.https_addr[0]
            return http.client.HTTPSConnection(host, self.https_addr[1], timeout=timeout,
                                               context=self.tls)
        return http.client.HTTPConnection(*self.http_addr, timeout=timeout)

    def request(self, method, target, body=None, headers=None, tls=True, timeout=5):
        conn = self.connect(tls, timeout=timeout)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, dict(resp.getheaders()), resp.read()
        finally:
            conn.close()

    def raw(self, data, tls=False):
        """Send raw bytes, return everything the server sends until it closes."""
        sock = socket.create_connection(self.https_addr if tls else self.http_addr, timeout=5)
        if tls:
            sock = self.tls.wrap_socket(sock, server_hostname="127.0.0.1")
        with sock:
            sock.sendall(data)
            chunks = []
            while chunk := sock.recv(65536):
                chunks.append(chunk)
        return b"".join(chunks)

    def script(self, **settings):
        status, _, body = self.request("POST", "/__standin/script", json.dumps(settings))
        self.assertEqual(status, 200, body)

    def fault(self, **settings):
        status, _, body = self.request("POST", "/__standin/fault", json.dumps(settings))
        self.assertEqual(status, 200, body)

    def logged(self):
        status, _, body = self.request("GET", "/__standin/requests", tls=False)
        self.assertEqual(status, 200)
        return json.loads(body)

    def search(self, words_escaped, **kw):
        return self.request("GET", SEARCH + "?ct=24&qqmusic_ver=1298&w=" + words_escaped + "&p=1", **kw)

    def mp3(self, song_id=97773):
        status, _, body = self.request("GET", "/%d.mp3" % song_id)
        self.assertEqual(status, 200)
        return body

    def upload(self, key, data, token=UPLOAD_TOKEN, filename="song.mp3", tls=True, fields=None):
        fields = fields if fields is not None else [("name", filename), ("token", token), ("key", key)]
        body, ctype = multipart(fields + [("file", filename, "application/octet-stream", data)])
        return self.request("POST", "/", body, {"Content-Type": ctype}, tls=tls)

    def uploads(self):
        status, _, body = self.request("GET", "/__standin/uploads")
        self.assertEqual(status, 200)
        return json.loads(body)


def sha256(data):
    return hashlib.sha256(data).hexdigest()
