#include "musiclist/stream_link.h"

#include "config/endpoints.h"
#include "text/text_between.h"

namespace sonivane::musiclist {

namespace {

// Every "%2F" (exact bytes) turned into "/", left to right, no overlaps.
Text unescape_slashes(const Text& escaped)
{
    static const Text escaped_slash("%2F");
    Text out;
    int position = 1;
    for (int at = text::find(escaped, escaped_slash, position); at != -1;
         at = text::find(escaped, escaped_slash, position)) {
        out += text::middle(escaped, position, at - position) + "/";
        position = at + escaped_slash.size();
    }
    return out + text::middle(escaped, position, escaped.size());
}

} // namespace

Text stream_link_pick(const Text& status_text, const Text& alt_stream_host)
{
    bool found = false;
    // The stream server's host sits right after the second "%2F" of the
    // "url=" value when that value starts at byte 25, 26 or 27.
    const Text host_piece = text::text_between(text::middle(status_text, 39, 39), "%2F", ".com%", found);
    // The path piece ends where the 60-byte window ends in "%2F01"; the "X"
    // lets the right marker match right at the window's end.
    const Text path_piece = text::text_between(text::middle(status_text, 50, 60) + "X", ".com%2F", "%2F01X", found);
    const Text alternative_link =
        Text("http://") + alt_stream_host + "/" + path_piece + "/4827150/" + text::middle(path_piece, 1, 15) + ".mp3";
    const Text escaped_address =
        text::text_between(text::middle(status_text, 20, 200), "url=http%3A%2F%2F", "&songname", found);
    const Text decoded_link = Text("http://") + unescape_slashes(escaped_address);
    if (host_piece == Text(config::stream_host_fragment)) {
        return alternative_link;
    }
    return decoded_link;
}

} // namespace sonivane::musiclist
