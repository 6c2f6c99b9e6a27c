#pragma once

#include "platform/transfer.h"
#include "text/text.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Whether a link the program hands out really plays: one ranged GET of its
// first 64 KiB, and pure functions that judge what came back by its bytes,
// not by what the server calls them.
namespace sonivane::net {

// How much of a link the check reads.
inline constexpr std::int64_t link_check_bytes = 64 * 1024;

// What an MPEG audio frame's header says.
struct AudioFrame {
    int layer = 0;        // 1, 2 or 3 (MP3)
    int bitrate_kbps = 0; // 0 for a free bitrate
    int sample_rate = 0;
    bool variable_bitrate = false; // the frame carries a Xing header
};

// The audio that `bytes` begin with: the first MPEG audio frame after any
// ID3v2 tag, taken as one only when the frame after it (where it lies in
// `bytes`) is one too. `audio_start` receives where the frame begins.
std::optional<AudioFrame> first_audio_frame(std::string_view bytes, std::size_t* audio_start = nullptr);

// Whether the first bytes of a body are markup: after any byte-order mark
// and blanks, "<" and then a letter, "!", "?" or "/".
bool looks_like_markup(std::string_view head);

// A signature with an expiry in a link's query (vkey=, Expires=,
// X-Amz-Expires= with X-Amz-Date=, e=): the link stops working when it
// runs out. `seconds_left` is known when the link states the moment.
struct LinkExpiry {
    bool signed_link = false;
    std::optional<std::int64_t> seconds_left;
};

LinkExpiry link_expiry(const Text& url, std::int64_t now_unix_seconds);

enum class LinkState { plays, broken, not_audio };

struct LinkVerdict {
    LinkState state = LinkState::broken;
    // broken: why, in the program's failure vocabulary; not_audio: what
    // came instead ("网页", "XML", "空的", "不是音频数据").
    Text reason;
    // plays: what the first frame says, the size when the server says it,
    // and the playing time for a constant bitrate; -1 when unknown.
    AudioFrame audio;
    std::int64_t size = -1;
    std::int64_t seconds = -1;
    LinkExpiry expiry;
};

// The size of the whole resource a check's GET reached: the total of a
// Content-Range, or the Content-Length of a whole reply; -1 when the server
// does not say.
std::int64_t served_size(const platform::TransferOutcome& outcome);

// The verdict from what the check's GET gave and the link itself.
LinkVerdict judge_link(const platform::TransferOutcome& outcome, const Text& url, std::int64_t now_unix_seconds);

// Whether `text` is a link at all (http:// or https:// and a host): a
// failure text or a placeholder in a link's place is not checked.
bool is_checkable_link(const Text& text);

// The check's GET of `url` (sent as text::link_wire_form has it): the first
// 64 KiB asked for as a range (and no more read when a server sends the
// whole file), at most 5 redirects, 5 s.
platform::TransferRequest link_check_request(const Text& url);

// Checks `url` now; blocks the calling thread (run it on a worker).
// `cancel` ends it at once.
LinkVerdict check_link(const Text& url, const platform::CancelToken& cancel = {});

} // namespace sonivane::net
