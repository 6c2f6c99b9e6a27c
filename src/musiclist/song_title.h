#pragma once

#include "text/text.h"

namespace sonivane::musiclist {

// The title the list page shows for the song link whose href is exactly
// `href`: the text of the first such link (its inner tags dropped, the
// common character references decoded, blanks folded), or empty when the
// page has no such link. `page` is the page's bytes, in the page's own
// code page (GBK).
Text song_title(const Bytes& page, const Text& href);

} // namespace sonivane::musiclist
