#pragma once

#include "text/text.h"

// The stream link of a song picked on the list page.
namespace sonivane::musiclist {

// The song link's address, exactly as written in the page, carries the
// song's stream address percent-escaped under the key "url" before the key
// "songname". A stream address on the music service's stream server
// becomes a link on the alternative stream server built from its path
// piece; any other one is used itself with every "%2F" turned back into
// "/" (nothing else decoded). The pieces are cut from fixed byte windows of
// `status_text`; a missing marker puts its failure text into the link.
// `alt_stream_host` is the alternative server's host (and port).
Text stream_link_pick(const Text& status_text, const Text& alt_stream_host);

} // namespace sonivane::musiclist
