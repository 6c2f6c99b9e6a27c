"""MP3 files without an encoder: an ID3v2.4 tag and silent MPEG-1 Layer III frames."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Song:
    id: int
    name: str
    singer: str
    album: str
    interval: int  # length in seconds, as the search service reports it


MP3_FRAME_HEADER = bytes([0xFF, 0xFB, 0x90, 0xC4])  # MPEG-1 L3, 128 kbit/s, 44.1 kHz, mono
MP3_FRAME_LENGTH = 144 * 128000 // 44100            # 417 bytes, no padding
MP3_SIDE_INFO_LENGTH = 17                           # mono
MP3_SAMPLES_PER_FRAME = 1152
MP3_SECONDS = 3


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3_text_frame(frame_id, text):
    payload = b"\x03" + text.encode("utf-8")  # 3 = UTF-8
    return frame_id.encode("ascii") + syncsafe(len(payload)) + b"\x00\x00" + payload


def build_mp3(song):
    frames = b"".join([
        id3_text_frame("TIT2", song.name),
        id3_text_frame("TPE1", song.singer),
        id3_text_frame("TALB", song.album),
    ])
    tag = b"ID3\x04\x00\x00" + syncsafe(len(frames)) + frames
    # All-zero side info and main data decode to silence.
    frame = MP3_FRAME_HEADER + bytes(MP3_FRAME_LENGTH - len(MP3_FRAME_HEADER))
    count = round(MP3_SECONDS * 44100 / MP3_SAMPLES_PER_FRAME)
    return tag + frame * count
