#pragma once

#include "net/web_request.h"
#include "platform/transfer.h"
#include "text/text.h"

class QEventLoop;

// The sign-in to the storage portal at start-up, whose cookies the upload's
// file check carries. Whatever it answers is ignored.
namespace sonivane::upload {

// "username=" + e-mail + "&password=" + password + "&remember=true".
Bytes sign_in_body();

// The sign-in, which may go on after the window showed (the user skipped
// the wait for it). Lives as long as the window that uploads.
class PortalSignIn {
public:
    // Sends it at once, from a worker; the time-out runs from now.
    void start();
    // Runs `loop` until the sign-in has ended (true), or until something
    // else quit `loop` (false: it goes on).
    bool wait(QEventLoop& loop);
    // Waits for it, when it still runs, the way web_request waits.
    void finish();
    // Stops it at once.
    void cancel() const { m_cancel.cancel(); }

private:
    platform::CancelToken m_cancel;
    net::PendingRequest m_request;
};

// Signs in and waits for the answer, the way web_request waits.
void sign_in();

} // namespace sonivane::upload
