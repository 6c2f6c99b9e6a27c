/*
 * Finds the first link on a GBK page whose href matches exactly, in double or single quotes, and
 * turns its inner markup into one line of plain text of a little over 200 bytes at most.
 */
#include "musiclist/song_title.h"

#include <array>
#include <string_view>

namespace sonivane::musiclist {

namespace {

// A title longer than this is no song title; the rest is cut.
constexpr std::size_t title_limit = 200;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The reference that begins `rest` ("&amp;" ...) and its length, or none.
std::pair<std::string_view, std::size_t> reference_at(std::string_view rest)
{
    // Each entry is compared with the start of rest; none is a prefix of another, so their order
    // does not change the match. &nbsp; becomes an ordinary blank and is folded like one.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named{
        {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}}};
    for (const auto& [reference, character] : named) {
        if (rest.substr(0, reference.size()) == reference) {
            return {character, reference.size()};
        }
    }
    return {{}, 0};
}

} // namespace

Text song_title(const Bytes& page, const Text& href)
{
    if (href.empty()) {
        return Text();
    }
    const std::string_view bytes(page);
    std::size_t at = 0;
    std::size_t opening = std::string_view::npos;
    // Both quote styles are searched and the match earlier in the page wins; at then points just
    // past the closing quote.
    for (const char quote : {'"', '\''}) {
        const std::string wanted = std::string("href=") + quote + std::string(href.bytes()) + quote;
        if (const std::size_t found = bytes.find(wanted); found < opening) {
            opening = found;
            at = found + wanted.size();
        }
    }
    if (opening == std::string_view::npos) {
        return Text();
    }
    const std::size_t tag_end = bytes.find('>', at);
    // The search for "</a" starts after the opening tag's ">", so a "</a" among the link's
    // attributes is not taken as its end.
    const std::size_t close = bytes.find("</a", tag_end == std::string_view::npos ? at : tag_end);
    if (tag_end == std::string_view::npos || close == std::string_view::npos) {
        return Text();
    }
    const std::string_view inner = bytes.substr(tag_end + 1, close - tag_end - 1);
    std::string title;
    bool in_tag = false;
    bool blank_pending = false;
    // The limit is checked before each byte, so a two-byte character or a reference added last can
    // leave the title one byte past 200.
    for (std::size_t i = 0; i < inner.size() && title.size() < title_limit; ++i) {
        const char c = inner[i];
        if (in_tag) {
            in_tag = c != '>';
            continue;
        }
        if (c == '<') {
            in_tag = true;
            continue;
        }
        std::string_view piece(&inner[i], 1);
        if (c == '&') {
            if (const auto [character, length] = reference_at(inner.substr(i)); length != 0) {
                piece = character;
                i += length - 1;
            }
        }
        if (piece.size() == 1 && is_blank(piece[0])) {
            // Blanks before the first text are dropped, and a run of blanks becomes one space only
            // when more text follows, so the title never starts or ends with a blank.
            blank_pending = !title.empty();
            continue;
        }
        if (blank_pending) {
            title += ' ';
            blank_pending = false;
        }
        title += piece;
        // A two-byte character is never split from its second byte.
        if (static_cast<unsigned char>(c) >= 0x81 && piece.size() == 1 && i + 1 < inner.size()) {
            title += inner[++i];
        }
    }
    return Text(std::string_view(title));
}

} // namespace sonivane::musiclist
