#include "musiclist/list_lookup.h"

#include "net/endpoints.h"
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
    namespace endpoints = net::endpoints;
    ListState& state = g_list_state;
    state.list_base_url =
        Text(std::string_view(endpoints::origin(endpoints::Service::bgm_list))) + Text(endpoints::list_path);
    state.looked_up_number = text::percent_encode(number);
    state.type_suffix = Text(endpoints::list_type_suffix);
    return state.list_base_url + state.looked_up_number + state.type_suffix;
}

} // namespace sonivane::musiclist
