"""Sonivane stand-in web server.

Imitates, on loopback only, the outside web services Sonivane talks to, so the
tests and the offline demo never need the real network.

Usage:
    standin.py --state-dir DIR [--host 127.0.0.1] [--http-port N]
               [--https-port N] [--log-body-max BYTES] [--upload-token TEXT]
               [--stream-host-fragment TEXT] [--exit-on-stdin-eof]

Start-up creates DIR if needed and, only when missing, a test CA (ca.pem,
ca.key) and a server certificate signed by it (server.pem, server.key) valid
for "localhost" and "127.0.0.1". It then listens with plain HTTP and HTTPS
(ports 0 = any free port) and prints exactly one line:

    READY http=127.0.0.1:PORT https=127.0.0.1:PORT ca=/abs/path/ca.pem

The same information is written to DIR/ready.json. Clients verify HTTPS
against ca.pem. Stop the server with SIGTERM/SIGINT, POST /__standin/shutdown,
or (with --exit-on-stdin-eof) by closing its stdin.

Options:
    --upload-token TEXT           the token the upload endpoint accepts
                                  (default: the 150-character demo token,
                                  storage.DEFAULT_UPLOAD_TOKEN)
    --stream-host-fragment TEXT   the stream server's host name less ".com"
                                  in list links (default streams.music-demo;
                                  1 to 39 letters, digits, '.' or '-')

Both listeners serve the same routes, chosen by path alone: the program sends
its plain-HTTP services (search, MP3 files, list service, stream servers,
public downloads) to the HTTP address and the portal and upload endpoint to
the HTTPS one. A request whose target is in absolute form ("GET
http://host:port/path?q HTTP/1.1", as sent to a plain HTTP proxy) is served as
if it had been sent directly; CONNECT is not supported. Every accepted socket
has TCP_NODELAY set, so small writes are not held back.

Every request except control requests is logged to DIR/requests.jsonl and kept
in memory. A log entry holds: seq, scheme, method, target (raw, as received),
path and query (from the URL for absolute-form targets), proxied (true for
absolute-form targets), version, headers ([name, value] pairs as sent),
body_length, body_sha256 (hex), body_b64 (null when the body is longer than
--log-body-max, default 1048576), route, status (null when no answer was sent)
and multipart (what the upload route parsed, otherwise null).

Control routes, served on both listeners and never logged:

    GET  /__standin/requests      JSON array of the logged requests
    POST /__standin/reset         clear log, faults, scripts, the search
                                  override, sign-in sessions and uploads, and
                                  restore the start-up upload token
    POST /__standin/fault         {"route": NAME|"*", "mode": MODE, "delay": s,
                                   "status": code, "count": n}
    POST /__standin/script        {"path": "/p", "status": code,
                                   "headers": [[name, value], ...],
                                   "body_b64": "...", "count": n}
    POST /__standin/search-reply  raw body: the search route answers with
                                  exactly these bytes until reset
    POST /__standin/upload-token  raw body: the token the upload endpoint
                                  accepts from now on (until reset)
    GET  /__standin/uploads       {KEY: {"length": n, "sha256": hex}, ...} for
                                  every stored upload
    POST /__standin/serve-other   raw body: a storage key; from now on (until
                                  reset) its public link serves another file
                                  of the same length (every byte inverted),
                                  as a storage that mixed files up
    POST /__standin/shutdown      stop the server

Fault modes:
    none           remove the fault
    silent         never answer
    slow           wait `delay`, then answer
    status         answer `status` with an HTML page
    close          drop the connection without an answer
    drip           normal headers, then the body one byte every `delay`
    truncate       status line and headers with the full Content-Length, then
                   only the first half of the body, then close the connection
    bigheaders     the normal reply with 64 extra header lines
                   "X-Filler-NNN: ..." of about 1 KiB each (a 64 KiB header
                   block) before Content-Length
    redirect-loop  302 with Location pointing at the very same target
                   (absolute: scheme://Host/target), every time
    endless        the normal status line and headers without a length, then
                   a body of zero bytes that never ends
    trickle        read the request body 64 KiB at a time, waiting `delay`
                   between two pieces (with a small receive buffer, so the
                   client's sending really slows down), then answer as usual
A fault for route "*" applies to every route without a fault of its own. With
"count" the fault serves n requests and is then dropped.

A script makes every request for its path (any method, query ignored) get
exactly that status, those header lines in that order and that body, before any
built-in route is tried. The stand-in adds only Date, Server, Content-Length
and, when closing, Connection; scripts may not set those (nor
Transfer-Encoding) themselves, and no Content-Type is added for them. With
"count" the script serves n requests and is then dropped; a new script for the
same path replaces the old one.

Service routes (route names are what faults refer to), tried in this order:

    scripted   any request for a scripted path (see above)
    search     GET /fcgi-bin/fcg_weixin_music_search.fcg?...&w=NAME+SINGER...
    signin     POST /signin, form username=...&password=...&remember=...
               -> {"ok":true} and cookies portal_session (32 hex digits,
               HttpOnly) and portal_user (the user name, percent-escaped
               where a cookie value cannot carry it)
    file-stat  POST /bucket/file-stat, form bucket=...&key=...
               -> {"signed_in": a portal_session cookie from /signin was sent,
                   "exists": an object with that key was uploaded}
    bgm-list   GET /qqmusic/getMusic.php?qq=NUMBER&type=%E8%83%8C%E6%99%AF%E9%9F%B3%E4%B9%90
               qq is percent-decoded; type is not checked. qq=10000: the
               connection is dropped without an answer (a failing lookup).
               5 to 11 digits: 200, text/html; charset=gbk, the page
               "QQ号 NUMBER 的背景音乐" with the song links below. Anything
               else: 200, the same page saying the list is empty.
    alt-stream GET|HEAD /<PATHPIECE>/4827150/<first 15 bytes of PATHPIECE>.mp3
               audio/mpeg for every PATHPIECE the list pages hand out, else 404
    stream     GET|HEAD /stream/<name>.mp3, audio/mpeg for the names the list
               pages use; the name is accepted as written in the page
               ("sub%2fsong%7E7") or percent-decoded ("sub/song~7"); else 404
    blob       GET|HEAD /blob/<N>.mp3, 0 <= N <= 209715200 (200 MiB):
               N bytes, audio/mpeg, byte i = (i * 31 + 7) & 0xFF (i counted
               from 0 at the start of the blob, also inside a range); made
               while sending, in pieces of 1 MiB; else 404
    links      GET|HEAD /links/<KIND>.mp3, links that look fine and are not:
               error-page  200 text/html, an error page
               forbidden   403 application/xml, an AccessDenied error
               empty       200 audio/mpeg with no body
               signed      the first catalogue song (the query, with its
                           signature, is the client's business)
               slow        the same song after ?delay=SECONDS (default 2,
                           at most 30)
    upload     POST / as multipart/form-data with fields name, token, key and
               file -> {"key": KEY, "hash": SHA-1 hex of the file}; stores
               the file under KEY. 400 {"error": ...} when a field is missing,
               the key is empty or the body is not valid multipart; 401
               {"error": "bad token"} when token is not the expected upload
               token (nothing stored); 409 {"error": "key exists"} when KEY
               already holds a file (the stored file is kept as it was)
    mp3        GET|HEAD /<uploaded key> (the public download host) or
               /<song id>.mp3, audio/mpeg
    notfound   anything else -> 404
The MP3 routes (alt-stream, stream, blob, links, mp3) support single-range requests
(206 with Content-Range; 416 when unsatisfiable; several ranges or a
malformed Range header get the whole file).

List page links. Each song is an <a id=... class="song" href=...> on its own
line (display:block, 30px high); the page loads nothing from elsewhere. The
client takes the stream link out of each href by byte position (1-based, in
the href exactly as written in the page, "&" written raw), so:

  * Every href starts "http://" + Host + "/" + FILLER + "?", where Host is the
    request's Host header (or the listener's HOST:PORT when it has none or an
    odd one) and FILLER ("", "p", "pl", "pla", ... of "playlist...") makes
    this prefix 24, 25 or 26 bytes long, so "url=" starts at byte 25, 26 or
    27. When Host is too long for that, FILLER is empty and the layout is off.
  * stream server kind (ids song-alt-25, song-alt-26, song-alt-27, song-blank
    with "url=" at 25, song-open at 26):
        PREFIX url=http%3A%2F%2F FRAGMENT .com%2F PATHPIECE %2F01%2Fsong.mp3
        &songname=NAME
    (without the blanks). FRAGMENT is --stream-host-fragment. PATHPIECE is
    lower-case hex, distinct per song in its first 15 bytes, and ends at byte
    104 of the href (38 bytes long when "url=" is at 25, 37 at 26, 36 at 27
    with the default fragment). The stream server is never contacted; the
    client asks the alternative stream server (alt-stream above) for
    /PATHPIECE/4827150/<first 15 bytes of PATHPIECE>.mp3.
  * other host kind (song-other, "url=" at 25):
        PREFIX url=http%3A%2F%2F HOST %2Fstream%2F bgm-far-letter .mp3
        &songname=NAME
    HOST is the Host value with its colon raw. Turning every "%2F" into "/"
    gives http://HOST/stream/bgm-far-letter.mp3.
  * lower-case escapes kind (song-lower, "url=" at 25): as the other host
    kind with the file name "sub%2fsong%7E7"; the client plays
    http://HOST/stream/sub%2fsong%7E7.mp3 as written.
  * Song links ask for a new window, as the real list's do: every link has
    target="_blank" except song-open, which has
    onclick="window.open(this.getAttribute('href'));return false;".
    song-blank is a second stream-server link with "url=" at 25.
  * NAME is the song name percent-encoded as UTF-8, upper-case hex. With a
    Host of up to 58 bytes every href stays under 219 bytes.
bgm_list.list_links(host) returns each link's id, kind, href, what the client
picks out of it and the path it then plays.

Package layout: httpcore (requests, replies, ranges, forms, multipart),
certs, mp3, search, portal, bgm_list, streams, blob, links, storage (upload endpoint,
public downloads, song files), app (StandIn: routing, log, faults, scripts,
control routes), server (connections, listeners, main). A service is a class
with routes(), control_routes() and reset(); to add a route, add a Route to
its service's routes() (a handler returns a Response, or None to let the
later routes have the request).
"""
