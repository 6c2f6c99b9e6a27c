#include "search/song_link_search.h"

#include "config/endpoints.h"
#include "platform/http_get.h"
#include "text/percent_encode.h"
#include "text/text_between.h"

#include <chrono>

namespace sonivane::search {

namespace {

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
    const Text head = left(text::text_from_bytes(reply), config::search_reply_window);
    bool found = false;
    const Text id =
        text_between(head, to_text(config::song_id_left_marker), to_text(config::song_id_right_marker), found);
    return mp3_server_base + id + mp3_suffix;
}

Text search_failure(const platform::GetResult& result)
{
    switch (result.end) {
    case platform::GetEnd::reply:
        if (result.status >= 200 && result.status <= 299) {
            return {};
        }
        return Text("\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8 ") + text::decimal_text(result.status); // 服务器返回 N
    case platform::GetEnd::timed_out:
        return Text("\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1"); // 连接超时
    case platform::GetEnd::cut_off:
        return Text("\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF"); // 连接中断
    case platform::GetEnd::no_connection:
        break;
    }
    return Text("\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7"); // 无法连接服务器
}

void set_search_timeout_for_tests(std::chrono::milliseconds timeout)
{
    g_search_timeout = timeout;
}

SearchResult song_link_search(const Text& name, const Text& singer)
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

    const platform::GetResult reply =
        platform::http_get(state.query_url, to_text(config::search_user_agent), g_search_timeout);
    SearchResult result;
    result.failure = search_failure(reply);
    if (result.failure.empty()) {
        result.link = song_link_from_reply(reply.body, state.mp3_server_base, state.mp3_suffix);
    }
    return result;
}

bool is_no_result_link(const Text& link)
{
    const Text base = mp3_server_base();
    const Text suffix = to_text(config::mp3_suffix);
    return link == base + text::left_marker_missing + suffix || link == base + text::right_marker_missing + suffix;
}

} // namespace sonivane::search
