#pragma once

#include "platform/file_download.h"
#include "platform/transfer.h"
#include "text/text.h"

// Downloading a picked song into a file: what the request asks for and
// what makes a reply a song.
namespace sonivane::musiclist {

// The download of `link`: as any download, sent as the player and the link
// check send it (text::link_wire_form), and asking for the content
// encodings the client decodes, so that the file holds the song's bytes.
platform::TransferRequest song_request(const Text& link);

// A whole reply is a song unless it is empty (a 204, a 200 with no body) or
// plainly a page (HTML, XML) by its first bytes (net::looks_like_markup).
platform::TransferEnd song_check(const platform::TransferOutcome& outcome);

} // namespace sonivane::musiclist
