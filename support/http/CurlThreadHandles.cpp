#include "support/http/CurlThreadHandles.h"

#include <array>
#include <curl/curl.h>
#include <mutex>

namespace tavik {

namespace {

std::array<std::mutex, CURL_LOCK_DATA_LAST> shareMutexes;

void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *)
{
    shareMutexes.at(data).lock();
}

void unlockShare(CURL *, curl_lock_data data, void *)
{
    shareMutexes.at(data).unlock();
}

// The process-wide cookie jar. Deliberately never cleaned up: worker threads
// may still finish a request while the process exits.
CURLSH *cookieShare()
{
    static CURLSH *share = [] {
        CURLSH *created = curl_share_init();
        curl_share_setopt(created, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(created, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return created;
    }();
    return share;
}

struct ThreadHandles
{
    CURL *plain = nullptr;
    CURL *withCookies = nullptr;

    ~ThreadHandles()
    {
        if (plain != nullptr)
            curl_easy_cleanup(plain);
        if (withCookies != nullptr)
            curl_easy_cleanup(withCookies);
    }
};

thread_local ThreadHandles threadHandles;

} // namespace

void CurlThreadHandles::ensureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void *CurlThreadHandles::handle(bool withCookies)
{
    ensureGlobalInit();
    CURL *&slot = withCookies ? threadHandles.withCookies : threadHandles.plain;
    if (slot == nullptr)
        slot = curl_easy_init();
    else
        curl_easy_reset(slot);
    if (withCookies) {
        curl_easy_setopt(slot, CURLOPT_SHARE, cookieShare());
        // An empty file name switches the cookie engine on without reading
        // any file.
        curl_easy_setopt(slot, CURLOPT_COOKIEFILE, "");
    }
    return slot;
}

} // namespace tavik
