#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into OUTDIR/<target>/.

The seeds are rows of the tests' tables, written in the fuzz targets'
input layout: fields separated by the byte 0x1F, numbers in decimal.
"""
import hashlib
import pathlib
import sys

SEP = b"\x1f"


def gbk(text):
    return text.encode("gbk")


def fields(*parts):
    return SEP.join(p if isinstance(p, bytes) else str(p).encode() for p in parts)


FRAGMENT = b"streams.music-demo"
PIECE38 = b"abcdefghijklmnopqrstuvwxyz0123456789AB"
AT25 = b"http://127.0.0.1:4567/a?"


def stream_server_link(prefix, host, piece):
    return prefix + b"url=http%3A%2F%2F" + host + b".com%2F" + piece + b"%2F01%2Fsong.mp3&songname=abc"


SEARCH_LEAD = b"jsonp1({\"code\":0,\"data\":{\"song\":{\"curnum\":1"

SEEDS = {
    "text_between": [
        fields(b"a[b]c", b"[", b"]", 0, 1),
        fields(b"x[]y", b"[", b"]", 1, 0),
        fields(b"ab]c", b"", b"]", 0, 1),
        fields(b"x, list:[ {id:123,songname:y", b", list:[ {id:", b",songname:", 1, 1),
        fields(gbk("名=晴天;"), gbk("名="), b";", 1, 1),
        fields(b"a name=\"x\" b", gbk("name=#引号"), gbk("#引号"), 0, 1),
        fields(b"USER-AGENT: a\r\n", b"User-Agent:", b"\r\n", 0, 0),
        fields(gbk("晴天[") + b"\xb0]", b"[", b"]", 3, 1),
    ],
    "percent_encode": [
        b"123456789",
        b" 12 ",
        b"1&type=x#y",
        gbk("号码"),
        gbk("晴天 周杰伦") + b"\t\r\n%",
        b"\x81",
        b"http://h/a b#c\x7f\xff",
    ],
    "gbk_text": [
        fields(gbk("晴天abc晴天"), gbk("天"), 1, 4, 0, -9223372036854775808),
        fields(b"Hello World", b"world", 3, 5, 1, 1234567890),
        fields(b"  trim me  ", b" ", 0, -1, 0, 0),
        fields(b"\x81\x40\xa1\xa1\xfe\xfe\x80", b"@", 2, 100, 1, -1),
        fields(b"\xa6\xd7\xa5\x40" + gbk("繁體"), b"", 0, 2, 0, 42),
    ],
    "url_parts": [
        b"https://Host:8443/a?b=1",
        b"https://Host/",
        b"http://Host:8080/a?b=1",
        b"http://a.com?x=/y",
        b"http://a.com/?r=https://b.com/",
        b"http://web:abc/",
        b"http://web:80.5/x",
        b"http://web:8081",
        b"HTTP://Web/",
        b"http://web:99999999999999999999/",
    ],
    "header_assembly": [
        fields(b"", b"http://a/b", b"GET", b"", b"", 0),
        fields(b"", b"http://a/b", b"POST", b"x" * 57, b"", 1),
        fields(b"Content-Type: multipart/form-data; boundary=x\r\n", b"http://a/b", b"POST", b"x" * 10, b"", 3),
        fields(b"accept-language: en\r\n", b"http://a/b", b"GET", b"", b"a=1", 2),
        fields(b"X: 1\r\nRefererNo\r\n", b"http://a/b", b"GET", b"", b"", 0),
        fields(b"X: 1\r\nUser-Agent: Agent1\r\n", b"http://a/b?Accept-Language", b"GET", b"", b"  ", 1),
        fields(b"X-A: 1", b"https://a/", b"PUT", b"a=1", b"a=1;b=2;", 3),
    ],
    "response_cookies": [
        fields(b"portal.example", b"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"),
        fields(b"h", b"HTTP/1.1 200 OK\nset-cookie: c=3; HttpOnly\nSET-COOKIE: d=4;"),
        fields(b"h", b"Set-Cookie: flag; x\r\n"),
        fields(b"www.portal.example", b"Set-Cookie: s=1; Domain=.portal.example; Secure; Path=/p\r\n"),
        fields(b"h", b"Set-Cookie: e=1; expires=Wed, 09 Jun 2021 10:18:14 GMT\r\n"),
        fields(b"h", b"Set-Cookie: m=1; Max-Age=0\r\nSet-Cookie: t=a\tb\r\n"),
        fields(b"h", b"Set-Cookie: x=1; Domain=other.example\r\n"),
    ],
    "reply_decoding": [
        b"\x00" + gbk("晴天"),
        b"\x01" + "晴天 abc".encode("utf-8"),
        b"\x01\xff\xfe\xc3",
        b"\x02" + "繁體中文".encode("big5"),
        b"\x02\x81\x40\xa1",
    ],
    "stream_link": [
        fields(b"alt.example:8081", stream_server_link(AT25, FRAGMENT, PIECE38)),
        fields(b"alt.example:8081", stream_server_link(AT25, FRAGMENT, PIECE38 + b"C")),
        fields(b"alt.example:8081", stream_server_link(b"http://127.0.0.1:4567/ab?", FRAGMENT, PIECE38[:37])),
        fields(b"alt.example:8081", stream_server_link(AT25, FRAGMENT.upper(), PIECE38)),
        fields(b"alt.example:8081", AT25 + b"url=http%3A%2F%2Fa%2Fb%3Fc=d%2Fe&songname=x"),
        fields(b"alt.example:8081", AT25 + b"url=http%3A%2F%2Fh:80%2Fs%2fsong%7E1.mp3&songname=x"),
        fields(b"alt.example:8081", b""),
        fields(b"alt.example:8081", AT25 + b"url=http%3A%2F%2Fa%2Fb.mp3&x=1"),
    ],
    "download_name": [
        b"http://h/a/song.mp3",
        b"http://h/a/b.mp3?x=1/2#f/g",
        b"http://h/%E6%99%B4%E5%A4%A9.mp3",
        b"http://h/%C7%E7%CC%EC.mp3",
        gbk("http://h/晴天.mp3"),
        b"http://h/a%2Fb%5Cc%3A*%3F%22%3C%3E%7C.mp3",
        b"http://h/a%01b%7F.mp3",
        b"http://h/x/stream",
        b"http://h/x/name.",
        b"http://h",
        b"http://h/dir/",
        b"http://h/..",
        b"http://h/a%zz.mp3",
        gbk("老街"),
        b"AC/DC: Who?",
        b"nul.txt",
        b"a" * 250 + gbk("晴") * 50,
    ],
    "multipart_body": [
        fields(b"20141100000.mp3", 2014, 11, 0, 0, 0, 0, 0, b""),
        fields(b"20144198533456789.mp3", 2014, 4, 19, 8, 5, 3, 3456789, b"ID3\x03\x00\x00\x00\xff\xfb\x90"),
        fields(b"2014111223595910485759.mp3", 2014, 11, 12, 23, 59, 59, 10485759, b"\r\n--x\r\n\x00\x1f"),
        fields(b"a\"b\r\nc", 2014, 1, 11, 1, 2, 3, 77, b"x"),
    ],
    # How the transfer ended (0 done, 1 another status, 3 time-out, 5 no
    # connection, 7 TLS), the status, the reply.
    "service_replies": [
        fields(0, 200, SEARCH_LEAD + b", list:[ {id:123,songname:\"a\"}]}})"),
        fields(0, 200, b"{\"key\": \"1.mp3\", \"hash\": \"ab\"}"),
        fields(0, 204, b""),
        fields(1, 401, b"{\"error\": \"bad token\"}"),
        fields(1, 409, b"{\"error\": \"key exists\"}"),
        fields(1, 503, "{\"error\": \"空间已满\"}".encode("utf-8")),
        fields(1, 500, b"<html><body>busy</body></html>"),
        fields(3, 0, b", list:[ {id:" + gbk("晴") + b",songname:"),
        fields(5, 0, b"x" * 200 + b", list:[ {id:1,songname:"),
        fields(7, 0, b""),
    ],
    # How the check ended (0 done, 1 another status), the status, the header
    # block, the first bytes, the link.
    "link_verdict": [
        fields(0, 206, b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-65535/3456789\r\n",
               b"ID3\x04\x00\x00\x00\x00\x00\x05abcde" + b"\xff\xfb\x90\xc4" + b"\x00" * 413 + b"\xff\xfb\x90\xc4",
               b"http://h/a.mp3?vkey=1"),
        fields(0, 200, b"HTTP/1.1 200 OK\r\nContent-Length: 30\r\n", b"<!DOCTYPE html><html></html>",
               b"http://h/b.mp3?Expires=1800000600"),
        fields(1, 403, b"HTTP/1.1 403 Forbidden\r\n", b"<?xml version=\"1.0\"?><Error/>",
               b"http://h/c?X-Amz-Date=20261212T201530Z&X-Amz-Expires=600"),
        fields(0, 200, b"HTTP/1.1 200 OK\r\n", b"", b"http://h/d?e=1800000000"),
    ],
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: seeds.py OUTDIR")
    out = pathlib.Path(sys.argv[1])
    for target, seeds in SEEDS.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for seed in seeds:
            (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)


if __name__ == "__main__":
    main()
