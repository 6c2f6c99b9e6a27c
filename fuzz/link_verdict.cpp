// The link check's judgment: the verdict on whatever a server answers,
// the audio frame in any bytes, and the expiry in any link; and the one
// form in which any link goes out.
#include "fuzz_input.h"
#include "net/link_check.h"
#include "text/percent_encode.h"

#include <cctype>

using namespace sonivane;
using fuzz::require;

// Five fields build a transfer outcome and a link; each number is clamped so its cast stays in
// range: end from 0 to not_audio, status from 0 to 999.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 5);
    platform::TransferOutcome outcome;
    outcome.end = static_cast<platform::TransferEnd>(
        input.number(0, 0, static_cast<std::int64_t>(platform::TransferEnd::not_audio)));
    outcome.status = static_cast<long>(input.number(1, 0, 999));
    outcome.header_block = input.bytes(2);
    outcome.body = input.bytes(3);
    const Text url = input.text(4);

    // The same fixed time is passed here and to link_expiry, so a run gives the same result each
    // time.
    const net::LinkVerdict verdict = net::judge_link(outcome, url, 1800000000);
    switch (verdict.state) {
    case net::LinkState::plays:
        require(outcome.end == platform::TransferEnd::done && !outcome.body.empty(), "only a whole body plays");
        require(!net::looks_like_markup(outcome.body), "a page never plays");
        require(verdict.audio.layer >= 1 && verdict.audio.layer <= 3, "an MPEG layer is 1, 2 or 3");
        require(verdict.seconds >= -1 && verdict.size >= -1, "a length is known or -1");
        break;
    case net::LinkState::not_audio:
    case net::LinkState::broken:
        // A cancelled transfer is the one case in which a verdict that does not play may carry no
        // reason.
        require(!verdict.reason.empty() || outcome.end == platform::TransferEnd::cancelled,
                "a link that does not play says why");
        break;
    }

    std::size_t start = 0;
    // start receives the offset of the frame found; its four header bytes must lie inside the
    // body.
    if (const std::optional<net::AudioFrame> frame = net::first_audio_frame(outcome.body, &start)) {
        require(start + 4 <= outcome.body.size(), "a frame lies inside the bytes");
        require(frame->sample_rate == 44100 || frame->sample_rate == 48000 || frame->sample_rate == 32000 ||
                    frame->sample_rate == 22050 || frame->sample_rate == 24000 || frame->sample_rate == 16000 ||
                    frame->sample_rate == 11025 || frame->sample_rate == 12000 || frame->sample_rate == 8000,
                "a frame's sample rate is one MPEG knows");
    }
    const net::LinkExpiry expiry = net::link_expiry(url, 1800000000);
    require(expiry.signed_link || !expiry.seconds_left, "only a signed link has a time left");

    const std::string wire = text::link_wire_form(url);
    // Each wire byte is printable ASCII other than space and '#', and each '%' is followed by two
    // hex digits, so a trailing "%4" fails.
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto byte = static_cast<unsigned char>(wire[i]);
        require(byte > 0x20 && byte < 0x7F && byte != '#', "a link goes out in printable ASCII, without a fragment");
        require(byte != '%' || (i + 2 < wire.size() && std::isxdigit(static_cast<unsigned char>(wire[i + 1])) != 0 &&
                                std::isxdigit(static_cast<unsigned char>(wire[i + 2])) != 0),
                "every % on the wire begins an escape");
    }
    // Feeding the wire form back in must return it unchanged, so an escape already present, such
    // as %2F, is not escaped again.
    require(text::link_wire_form(Text(std::string_view(wire))) == wire, "a link is never escaped twice");
    return 0;
}
