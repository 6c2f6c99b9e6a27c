#include "musiclist/song_file.h"

namespace sonivane::musiclist {

platform::TransferRequest song_request(const Text& link)
{
    platform::TransferRequest request = platform::download_request(link);
    request.decode_content = true;
    return request;
}

platform::TransferEnd song_check(const platform::TransferOutcome& outcome)
{
    if (outcome.received == 0) {
        return platform::TransferEnd::no_content;
    }
    if (looks_like_markup(outcome.head)) {
        return platform::TransferEnd::not_audio;
    }
    return platform::TransferEnd::done;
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
    return (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '!' || next == '?' || next == '/';
}

} // namespace sonivane::musiclist
