"""Download test material: /blob/<N>.mp3 is N bytes of a fixed pattern,
byte i being (i * 31 + 7) & 0xFF, made as it is sent."""

import re

from .httpcore import Pattern, Route, html_page, ranged_reply

BLOB_MAX = 200 << 20


def blob_byte(i):
    """Byte i of every blob."""
    return (i * 31 + 7) & 0xFF


class Blobs:
    def routes(self):
        return [Route("blob", frozenset({"GET", "HEAD"}), re.compile(r"/blob/([0-9]{1,10})\.mp3"),
                      self.blob)]

    def control_routes(self):
        return {}

    def reset(self):
        pass

    def blob(self, req, match):
        length = int(match.group(1))
        if length > BLOB_MAX:
            return html_page(404, "blobs go up to %d bytes" % BLOB_MAX)
        return ranged_reply(req, Pattern(length))
