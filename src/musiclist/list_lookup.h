#pragma once

#include "text/text.h"

#include <QString>

// The background-music list lookup's window-free steps.
namespace sonivane::musiclist {

// The pieces of the last lookup, each replaced whenever a lookup gets past
// the placeholder check, and released at program end.
struct ListState {
    Text list_base_url;
    Text looked_up_number;
    Text type_suffix;
};

const ListState& list_state();
void release_list_state();

// Sets the list state for `number` and returns the list URL: base URL +
// number + type suffix. The number is percent-encoded first (blanks stay
// blanks and go out as %20), so that "&", "#" or other characters cannot
// change the request; digits pass unchanged.
Text list_url(const Text& number);

// The list page's file in the program directory.
QString list_page_path();

} // namespace sonivane::musiclist
