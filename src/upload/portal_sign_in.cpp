/*
 * Sends the start-up sign-in POST to the storage portal through the web-request helpers. Callers
 * can wait for it inside an event loop or until it ends.
 */
#include "upload/portal_sign_in.h"

#include "config/endpoints.h"

#include <string>

namespace sonivane::upload {

Bytes sign_in_body()
{
    return "username=" + std::string(config::storage_email) + "&password=" + std::string(config::storage_password) +
           "&remember=true";
}

void PortalSignIn::start()
{
    const Text address(std::string_view(config::origin(config::Service::storage_portal) + "/signin"));
    m_request = net::start_web_request({.url = address, .method = 1, .post_data = sign_in_body(), .cancel = m_cancel});
}

bool PortalSignIn::wait(QEventLoop& loop)
{
    return net::wait_web_request(m_request, loop);
}

void PortalSignIn::finish()
{
    // finish waits only while the request is pending; sign_in below starts and then finishes at
    // once.
    if (m_request.pending()) {
        net::finish_web_request(m_request);
    }
}

void sign_in()
{
    PortalSignIn signing_in;
    signing_in.start();
    signing_in.finish();
}

} // namespace sonivane::upload
