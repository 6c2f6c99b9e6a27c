/*
 * Shapes the request that downloads a picked song into a file and judges the finished reply:
 * song_request sets what is sent, and song_check then decides whether what arrived counts as a
 * song.
 */
#include "musiclist/song_file.h"

#include "net/link_check.h"
#include "text/percent_encode.h"

namespace sonivane::musiclist {

platform::TransferRequest song_request(const Text& link)
{
    platform::TransferRequest request = platform::download_request(link);
    request.url = text::link_wire_form(link);
    request.decode_content = true;
    return request;
}

platform::TransferEnd song_check(const platform::TransferOutcome& outcome)
{
    if (outcome.received == 0) {
        return platform::TransferEnd::no_content;
    }
    if (net::looks_like_markup(outcome.head)) {
        return platform::TransferEnd::not_audio;
    }
    return platform::TransferEnd::done;
}

} // namespace sonivane::musiclist
