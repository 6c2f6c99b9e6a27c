#include "platform/curl_handles.h"

#include "config/endpoints.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace sonivane::platform::curl {

namespace {

// Library set-up and the shared cookie store. It lives until static
// destruction; whoever runs transfers on other threads joins them before
// the program ends.
class Runtime {
public:
    // Without libcurl or its shared store no handle is made, and every
    // exchange ends as one that could not connect.
    Runtime()
    {
        m_initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        m_share = m_initialised ? curl_share_init() : nullptr;
        if (m_share == nullptr) {
            return;
        }
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &Runtime::lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &Runtime::unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // TLS sessions are resumed across handles: a second exchange with a
        // host skips the full handshake.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Runtime()
    {
        if (m_share != nullptr) {
            curl_share_cleanup(m_share);
        }
        if (m_initialised) {
            curl_global_cleanup();
        }
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    CURLSH* share() const { return m_share; }

    // The PEM file named by SONIVANE_CA_FILE, or empty when none is named.
    std::string extra_ca_file() const
    {
        const char* extra = std::getenv(config::ca_file_variable);
        return extra != nullptr ? extra : "";
    }

    // The system's certificate directory (hashed names), looked up by
    // OpenSSL one certificate at a time: cheap, unlike parsing the whole
    // bundle for every handle.
    static const char* system_ca_directory()
    {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return (info != nullptr && info->capath != nullptr) ? info->capath : "/etc/ssl/certs";
    }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Runtime*>(self)->m_locks.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<Runtime*>(self)->m_locks.at(static_cast<std::size_t>(data)).unlock();
    }

    bool m_initialised = false;
    CURLSH* m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

Runtime& runtime()
{
    static Runtime instance;
    return instance;
}

} // namespace

bool append(Slist& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    list.release();
    list.reset(grown);
    return true;
}

void initialise()
{
    runtime();
}

Easy make_easy(bool cookie_store)
{
    Runtime& shared = runtime();
    if (shared.share() == nullptr) {
        return {};
    }
    Easy easy(curl_easy_init());
    if (!easy) {
        return easy;
    }
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A name lookup that hangs is left to finish on its own thread rather
    // than joined: it holds neither a time-out nor the program's end.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    if (cookie_store) {
        curl_easy_setopt(handle, CURLOPT_SHARE, shared.share());
        // An empty cookie file switches the cookie engine on without reading a file.
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trusted: the system's certificates, plus those of SONIVANE_CA_FILE.
    if (const std::string extra = shared.extra_ca_file(); !extra.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, extra.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, Runtime::system_ca_directory());
    }
    return easy;
}

bool add_cookie_line(const std::string& line)
{
    const Easy easy = make_easy(true);
    return easy && curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

} // namespace sonivane::platform::curl
