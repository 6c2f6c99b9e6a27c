/*
 * Builds the music-search query from a song name and a singer, fetches it over HTTP and turns the
 * reply into a direct MP3 link. song_link_search fills the file-wide SearchState, builds the
 * request through query_request and hands a finished reply's body to song_link_from_reply.
 * is_no_result_link later recognises the two links made when an id marker is missing. The time-out
 * is a file-wide value that is read each time a request is built.
 */
#include "search/song_link_search.h"

#include "config/endpoints.h"
#include "net/failure_reason.h"
#include "text/percent_encode.h"
#include "text/text_between.h"

#include <chrono>

namespace sonivane::search {

namespace {

// Shared by every call: each search overwrites all of its fields, and release_search_state resets
// them to empty texts.
SearchState g_search_state;
std::chrono::milliseconds g_search_timeout = std::chrono::seconds(config::search_timeout_seconds);

Text to_text(std::string_view bytes)
{
    return Text(bytes);
}

Text mp3_server_base()
{
    return Text(std::string_view(config::origin(config::Service::mp3_files) + "/"));
}

} // namespace

const SearchState& search_state()
{
    return g_search_state;
}

void release_search_state()
{
    g_search_state = SearchState{};
}

Text song_link_from_reply(const Bytes& reply, const Text& mp3_server_base, const Text& mp3_suffix)
{
    // Only the first config::search_reply_window bytes are searched, and text_from_bytes has
    // already stopped at the body's first NUL.
    const Text head = left(text::text_from_bytes(reply), config::search_reply_window);
    bool found = false;
    const Text id =
        text_between(head, to_text(config::song_id_left_marker), to_text(config::song_id_right_marker), found);
    return mp3_server_base + id + mp3_suffix;
}

void set_search_timeout_for_tests(std::chrono::milliseconds timeout)
{
    g_search_timeout = timeout;
}

platform::TransferRequest query_request(const Text& query_url)
{
    platform::TransferRequest request;
    request.url = text::escape_url_unsafe_bytes(query_url.bytes());
    request.version = platform::HttpVersion::http_1_0;
    request.user_agent = std::string(config::search_user_agent);
    request.header_lines = {"Accept: */*"};
    request.follow_redirects = 20;
    // The time-out is copied when the request is built, so set_search_timeout_for_tests must be
    // called before the search it is meant for.
    request.timeout = g_search_timeout;
    return request;
}

SearchResult song_link_search(const Text& name, const Text& singer, const platform::CancelToken& cancel)
{
    SearchState& state = g_search_state;
    state.search_base_url =
        Text(std::string_view(config::origin(config::Service::music_search))) + to_text(config::search_path);
    state.encoded_name = percent_encode(name);
    state.encoded_singer = percent_encode(singer);
    state.callback_suffix = to_text(config::search_callback_suffix);
    // The singer follows the name directly, with no separator.
    state.query_url = state.search_base_url + state.encoded_name + state.encoded_singer + state.callback_suffix;
    state.mp3_server_base = mp3_server_base();
    state.mp3_suffix = to_text(config::mp3_suffix);

    platform::TransferRequest request = query_request(state.query_url);
    request.cancel = cancel;
    const platform::TransferOutcome reply = platform::transfer(request);
    SearchResult result;
    // failure is filled from every outcome, but a link is made only when the transfer ended as
    // done.
    result.failure = net::failure_reason(reply);
    if (reply.end == platform::TransferEnd::done) {
        result.link = song_link_from_reply(reply.body, state.mp3_server_base, state.mp3_suffix);
    }
    return result;
}

bool is_no_result_link(const Text& link)
{
    const Text base = mp3_server_base();
    const Text suffix = to_text(config::mp3_suffix);
    // A link counts as no-result only when it equals, byte for byte, the server base (origin plus
    // "/"), then one of the two marker-missing texts, then the MP3 suffix.
    return link == base + text::left_marker_missing + suffix || link == base + text::right_marker_missing + suffix;
}

} // namespace sonivane::search
