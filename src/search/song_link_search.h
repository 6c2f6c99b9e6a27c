#pragma once

#include "platform/transfer.h"
#include "text/text.h"

#include <chrono>

namespace sonivane::search {

// The pieces of the last search, each replaced whenever a search runs and
// released at program end.
struct SearchState {
    Text search_base_url;
    Text encoded_name;
    Text encoded_singer;
    Text callback_suffix;
    Text query_url;
    Text mp3_server_base;
    Text mp3_suffix;
};

const SearchState& search_state();
void release_search_state();

// The song link a reply yields: server base + the id found between the id
// markers in the first bytes of the reply + suffix. When a marker is
// missing there, the id is the failure text, which makes a no-result link.
Text song_link_from_reply(const Bytes& reply, const Text& mp3_server_base, const Text& mp3_suffix);

// What a search gave: the link when the service answered with a 2xx
// status (a found link, or one of the two no-result links), or else the
// reason the service could not be asked, in plain Chinese. Both are empty
// when the search was cancelled.
struct SearchResult {
    Text link;
    Text failure; // empty when the service answered
};

// Asks the music search service for `name` by `singer` and returns the
// direct MP3 link of the first hit, or one of the two no-result links when
// the service answered without one. A network failure, a time-out or a
// reply with another status is a failure, never "no result". Blocks the
// calling thread; `cancel` ends it from another.
SearchResult song_link_search(const Text& name, const Text& singer, const platform::CancelToken& cancel = {});

// The search's GET of `query_url`: HTTP/1.0, the search's user agent,
// "Accept: */*", redirects followed, the URL sent as built but for the
// bytes a URL cannot hold (%20 for a blank), within the search's time-out.
platform::TransferRequest query_request(const Text& query_url);

// The search's time-out (60 seconds unless a test set another).
void set_search_timeout_for_tests(std::chrono::milliseconds timeout);

// The two links a failed search gives, for the current MP3 server.
bool is_no_result_link(const Text& link);

} // namespace sonivane::search
