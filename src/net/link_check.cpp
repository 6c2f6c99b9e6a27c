/*
 * Tells whether a link plays as audio by reading only its first bytes. link_check_request asks for
 * a ranged, bounded read that follows redirects, check_link sends it, and judge_link turns the
 * outcome into a verdict. Failed transfers, empty or markup replies and replies with no MPEG audio
 * frame are rejected. A playing link gets its full size from the reply headers, a duration when
 * its bitrate is constant, and the seconds left when its query carries an expiry.
 */
#include "net/link_check.h"

#include "net/failure_reason.h"
#include "text/percent_encode.h"

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>

namespace sonivane::net {

namespace {

// Bitrates in kbps by version (1, or 2 and 2.5), layer and index.
constexpr std::array<std::array<int, 15>, 3> bitrates_v1{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
}};
// Rows are indexed by layer - 1 (I, II, III). Index 0 is the free bitrate, and 15 is refused
// before any lookup.
constexpr std::array<std::array<int, 15>, 3> bitrates_v2{{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};

// A parsed header plus its frame's length in bytes, which first_audio_frame uses to find where the
// next frame must start.
struct FrameHeader {
    AudioFrame audio;
    std::size_t length = 0; // 0 for a free bitrate: not known from the header
};

unsigned char at(std::string_view bytes, std::size_t i)
{
    return static_cast<unsigned char>(bytes[i]);
}

std::optional<FrameHeader> frame_header(std::string_view bytes, std::size_t i)
{
    // A header needs four bytes and starts with eleven set sync bits: 0xFF, then the top three
    // bits of the next byte.
    if (i + 4 > bytes.size() || at(bytes, i) != 0xFF || (at(bytes, i + 1) & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version_bits = (at(bytes, i + 1) >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer_bits = (at(bytes, i + 1) >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrate_index = at(bytes, i + 2) >> 4;
    const int rate_index = (at(bytes, i + 2) >> 2) & 3;
    // A reserved version, layer, bitrate index or rate is no header; refusing these here keeps
    // every table index below in range.
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3) {
        return std::nullopt;
    }
    static constexpr std::array<int, 3> rates_v1{44100, 48000, 32000};
    const int layer = 4 - layer_bits;
    // Version 2 halves and version 2.5 quarters the version-1 rates, so rate index 0 gives 44100,
    // 22050 or 11025 Hz.
    const int divisor = version_bits == 3 ? 1 : (version_bits == 2 ? 2 : 4);
    FrameHeader header;
    header.audio.layer = layer;
    header.audio.sample_rate = rates_v1[static_cast<std::size_t>(rate_index)] / divisor;
    header.audio.bitrate_kbps =
        (version_bits == 3 ? bitrates_v1
                           : bitrates_v2)[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(bitrate_index)];
    const int padding = (at(bytes, i + 2) >> 1) & 1;
    const int bits_per_second = header.audio.bitrate_kbps * 1000;
    if (layer == 1) {
        header.length = static_cast<std::size_t>((12 * bits_per_second / header.audio.sample_rate + padding) * 4);
    } else {
        // Layer III outside version 1 uses 72 where the others use 144. For example, 128 kbps at
        // 44100 Hz in version 1 gives 144*128000/44100 = 417 bytes, or 418 with padding.
        const int factor = layer == 3 && version_bits != 3 ? 72 : 144;
        header.length = static_cast<std::size_t>(factor * bits_per_second / header.audio.sample_rate + padding);
    }
    return header;
}

// Where the audio begins: after an ID3v2 tag ("ID3", version, flags and a
// syncsafe size; a footer of 10 more bytes when flagged), or at 0.
std::size_t after_id3(std::string_view bytes)
{
    if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") {
        return 0;
    }
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        // Each of the four size bytes adds seven bits; e.g. 00 00 02 01 gives 2*128 + 1 = 257, so
        // the audio begins at 267.
        size = (size << 7) | (at(bytes, i) & 0x7F);
    }
    const bool footer = (at(bytes, 5) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

std::string lower(std::string_view text)
{
    return std::string(lower_ascii(Text(text)).bytes());
}

// The value of a header line of the last response, or empty.
std::string header_value(std::string_view block, std::string_view name_with_colon)
{
    std::size_t start = 0;
    while (start < block.size()) {
        // A last line without CRLF ends at the block's end; start then passes the size and the
        // loop stops.
        const std::size_t end = std::min(block.find("\r\n", start), block.size());
        const std::string_view line = block.substr(start, end - start);
        if (text::starts_with_ignoring_case(line, name_with_colon)) {
            return std::string(text::trim(line.substr(name_with_colon.size()), " \t"));
        }
        start = end + 2;
    }
    return {};
}

std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty text, a plus sign, a blank, anything after the digits, or a value too large for 64
    // bits gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A size a server states, when it is one: a count of bytes no real song
// comes near the end of (so that arithmetic on it cannot overflow).
std::int64_t stated_size(std::string_view text)
{
    const std::optional<std::int64_t> size = number(text);
    // A negative value or one above 2^50 bytes counts as unknown and gives -1.
    return size && *size >= 0 && *size <= (std::int64_t{1} << 50) ? *size : -1;
}

std::int64_t resource_size(std::string_view block, long status)
{
    const std::string range = header_value(block, "Content-Range:");
    // A 206 states the whole size after the last "/" of Content-Range, e.g. "bytes
    // 0-65535/4000000" gives 4000000; "*" or no such header gives -1.
    if (const std::size_t slash = range.rfind('/'); status == 206 && slash != std::string::npos) {
        return stated_size(std::string_view(range).substr(slash + 1));
    }
    // A 200 sends the whole resource, so its Content-Length is the size; any other status gives
    // -1.
    if (status == 200) {
        return stated_size(header_value(block, "Content-Length:"));
    }
    return -1;
}

// Seconds since 1970 of an X-Amz-Date ("20261212T201530Z").
std::optional<std::int64_t> amz_date(std::string_view text)
{
    // Fields sit at fixed places: year 0–3, month 4–5, day 6–7, hour 9–10, minute 11–12, second
    // 13–14.
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') {
        return std::nullopt;
    }
    const auto field = [text](std::size_t at, std::size_t length) { return number(text.substr(at, length)); };
    const auto year = field(0, 4), month = field(4, 2), day = field(6, 2);
    const auto hour = field(9, 2), minute = field(11, 2), second = field(13, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    // Days since the epoch times 86400, plus the time of day, in UTC as the Z marks.
    return std::chrono::sys_days(date).time_since_epoch().count() * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// What a page is: XML when it says so first, else a web page.
Text page_kind(std::string_view head)
{
    // Both searches run on the lowered head, so "<?XML" counts. A head holding "<html" is a web
    // page even after an XML declaration.
    return lower(head).find("<?xml") != std::string::npos && lower(head).find("<html") == std::string::npos
               ? Text("XML")
               : Text("\xCD\xF8\xD2\xB3"); // 网页
}

} // namespace

std::optional<AudioFrame> first_audio_frame(std::string_view bytes, std::size_t* audio_start)
{
    const std::size_t start = after_id3(bytes);
    // A little leeway for padding or junk before the first frame.
    const std::size_t last = std::min(bytes.size(), start + 4096);
    for (std::size_t i = start; i < last; ++i) {
        const std::optional<FrameHeader> header = frame_header(bytes, i);
        if (!header) {
            continue;
        }
        const std::size_t next = i + header->length;
        // A candidate is kept only when another header starts right after its frame, or when the
        // bytes end before that header could be read. A length under 4 (free bitrate gives 0) is
        // skipped, which cuts false matches on stray 0xFF bytes.
        if (header->length < 4 || (next + 4 <= bytes.size() && !frame_header(bytes, next))) {
            continue;
        }
        AudioFrame audio = header->audio;
        audio.variable_bitrate =
            bytes.substr(i, std::min<std::size_t>(header->length, 64)).find("Xing") != std::string_view::npos;
        if (audio_start != nullptr) {
            *audio_start = i;
        }
        return audio;
    }
    return std::nullopt;
}

bool looks_like_markup(std::string_view head)
{
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        head.remove_prefix(3);
    }
    const std::size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || head[start] != '<' || start + 1 >= head.size()) {
        return false;
    }
    const char next = head[start + 1];
    // Markup means "<" followed by a letter, "!", "?" or "/" after leading blanks, as in "<html"
    // or "<!DOCTYPE"; "< 3" is not.
    return (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '!' || next == '?' || next == '/';
}

LinkExpiry link_expiry(const Text& url, std::int64_t now)
{
    LinkExpiry expiry;
    const std::string_view address = url.bytes();
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) {
        return expiry;
    }
    std::int64_t amz_seconds = -1; // the lifetime a signature states, -1 for none to go by
    std::optional<std::int64_t> amz_start;
    // The query runs to "#" or the end; with no "#", find gives npos, which substr clamps to the
    // end.
    std::string_view query = address.substr(question + 1, address.find('#', question) - question - 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string key = lower(pair.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        if (key == "vkey" && !value.empty()) {
            expiry.signed_link = true;
        } else if (key == "expires" || key == "e") {
            // A moment in seconds since 1970 (ten digits, from 2001 on).
            if (const std::optional<std::int64_t> when = number(value); when && *when >= 0 && value.size() == 10) {
                expiry.signed_link = true;
                expiry.seconds_left = *when - now;
            }
        } else if (key == "x-amz-expires") {
            const std::optional<std::int64_t> lifetime = number(value);
            expiry.signed_link = expiry.signed_link || lifetime.has_value();
            // A lifetime of up to a year; any other is no lifetime to go by.
            amz_seconds = lifetime && *lifetime >= 0 && *lifetime <= 366 * 86400 ? *lifetime : -1;
        } else if (key == "x-amz-date") {
            amz_start = amz_date(value);
        }
    }
    // The X-Amz pair gives an end only when both the lifetime and the date parsed, and it then
    // replaces any expires value seen.
    if (amz_seconds >= 0 && amz_start) {
        expiry.seconds_left = *amz_start + amz_seconds - now;
    }
    return expiry;
}

LinkVerdict judge_link(const platform::TransferOutcome& outcome, const Text& url, std::int64_t now)
{
    LinkVerdict verdict;
    // Any end other than done is broken, in the same words failure_reason gives every other
    // transfer.
    if (outcome.end != platform::TransferEnd::done) {
        verdict.state = LinkState::broken;
        verdict.reason = failure_reason(outcome);
        return verdict;
    }
    verdict.state = LinkState::not_audio;
    const std::string_view bytes = outcome.body;
    if (bytes.empty()) {
        verdict.reason = Text("\xBF\xD5\xB5\xC4"); // 空的
        return verdict;
    }
    if (looks_like_markup(bytes)) {
        verdict.reason = page_kind(bytes.substr(0, 1024));
        return verdict;
    }
    std::size_t audio_start = 0;
    std::optional<AudioFrame> audio = first_audio_frame(bytes, &audio_start);
    // An ID3v2 tag longer than what was read (a large cover picture) is an
    // MP3's; its first frame lies beyond, unseen.
    if (!audio && after_id3(bytes) > bytes.size()) {
        // Layer 3 with rate and bitrate 0: bitrate 0 fails the duration check below.
        audio = AudioFrame{3, 0, 0, false};
        audio_start = after_id3(bytes);
    }
    if (!audio) {
        verdict.reason = Text("\xB2\xBB\xCA\xC7\xD2\xF4\xC6\xB5\xCA\xFD\xBE\xDD"); // 不是音频数据
        return verdict;
    }
    verdict.state = LinkState::plays;
    verdict.audio = *audio;
    verdict.size = served_size(outcome);
    // This needs a known size past the audio start and a constant, known bitrate. For example,
    // 4000000 bytes from 0 at 128 kbps gives (32000000 + 64000) / 128000 = 250 seconds.
    if (verdict.size > static_cast<std::int64_t>(audio_start) && audio->bitrate_kbps > 0 && !audio->variable_bitrate) {
        // To the nearest second: frames without padding fall a little short.
        const std::int64_t bits_per_second = std::int64_t{audio->bitrate_kbps} * 1000;
        verdict.seconds =
            ((verdict.size - static_cast<std::int64_t>(audio_start)) * 8 + bits_per_second / 2) / bits_per_second;
    }
    verdict.expiry = link_expiry(url, now);
    return verdict;
}

std::int64_t served_size(const platform::TransferOutcome& outcome)
{
    return resource_size(outcome.header_block, outcome.status);
}

bool is_checkable_link(const Text& text)
{
    const std::string address = lower(text.bytes());
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (address.size() > scheme.size() && address.starts_with(scheme) && address[scheme.size()] != '/') {
            return true;
        }
    }
    return false;
}

platform::TransferRequest link_check_request(const Text& url)
{
    platform::TransferRequest request;
    request.url = text::link_wire_form(url);
    // Asks for bytes 0 to link_check_bytes - 1 and also stops reading there, since a server may
    // ignore the range and send the whole file with a 200.
    request.header_lines = {"Range: bytes=0-" + std::to_string(link_check_bytes - 1)};
    request.read_at_most = link_check_bytes;
    request.follow_redirects = 5;
    request.timeout = std::chrono::seconds(5);
    return request;
}

LinkVerdict check_link(const Text& url, const platform::CancelToken& cancel)
{
    platform::TransferRequest request = link_check_request(url);
    request.cancel = cancel;
    // now is the wall clock in seconds since 1970, the scale that expires values and X-Amz dates
    // are compared on.
    return judge_link(platform::transfer(request), url, static_cast<std::int64_t>(std::time(nullptr)));
}

} // namespace sonivane::net
