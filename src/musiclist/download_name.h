#pragma once

#include "text/text.h"

#include <QString>

namespace sonivane::musiclist {

// The file name offered when a song is saved: the link's last path segment
// (before any "?" or "#"), percent-decoded when that gives valid UTF-8 or
// GBK, with the characters file systems refuse (/ \ : * ? " < > | and
// control characters) replaced by "_", the marks that change the text's
// direction taken out, ".mp3" appended when it has no extension, and "_" put
// before a Windows device name (CON, NUL, COM1, ...); a name longer than a
// folder takes (255 bytes on disk) is cut at a character boundary before its
// extension. An empty name becomes "歌曲.mp3".
QString default_file_name(const Text& link);

// The file name offered for a song the list page calls `title` (GBK): the
// title made safe by the rules above, with ".mp3" always appended (a dot in
// a title starts no extension). Empty when nothing of the title is left
// (empty, or only blanks, dots and direction marks): the link's name is
// offered then.
QString title_file_name(const Text& title);

} // namespace sonivane::musiclist
