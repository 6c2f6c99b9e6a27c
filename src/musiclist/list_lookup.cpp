/*
 * Builds the background-music list URL for a looked-up number and keeps its pieces in one
 * file-wide ListState. list_state reads that state and release_list_state resets it;
 * list_page_path names the file the page is saved to.
 */
#include "musiclist/list_lookup.h"

#include "config/endpoints.h"
#include "platform/program_directory.h"
#include "text/percent_encode.h"

namespace sonivane::musiclist {

namespace {

ListState g_list_state;

} // namespace

const ListState& list_state()
{
    return g_list_state;
}

void release_list_state()
{
    g_list_state = ListState{};
}

Text list_url(const Text& number)
{
    ListState& state = g_list_state;
    // Each call replaces all three pieces, so list_state shows the pieces of the last URL built
    // until release_list_state empties them.
    state.list_base_url = Text(std::string_view(config::origin(config::Service::bgm_list))) + Text(config::list_path);
    state.looked_up_number = text::percent_encode(number);
    state.type_suffix = Text(config::list_type_suffix);
    return state.list_base_url + state.looked_up_number + state.type_suffix;
}

QString list_page_path()
{
    return platform::program_directory() + QLatin1Char('/') +
           QString::fromLatin1(config::list_page_file_name.data(),
                               static_cast<qsizetype>(config::list_page_file_name.size()));
}

} // namespace sonivane::musiclist
