#include "support/http/CurlThreadHandles.h"

#include "platform/ThreadRegistry.h"
#include "support/http/TlsTrust.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QUrl>
#include <array>
#include <curl/curl.h>
#include <mutex>
#include <openssl/crypto.h>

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
    // The trust the handles' connections and TLS sessions were verified
    // under (TlsTrust::trustKey).
    QByteArray trust;

    ~ThreadHandles() { drop(); }

    void drop()
    {
        if (plain != nullptr)
            curl_easy_cleanup(plain);
        if (withCookies != nullptr)
            curl_easy_cleanup(withCookies);
        plain = nullptr;
        withCookies = nullptr;
    }
};

thread_local ThreadHandles threadHandles;

// The end of a registry thread or an operation queue's worker: its handles,
// then OpenSSL's state for the thread, go before the thread counts as
// finished. Left to the thread's exit, they would be torn down after the
// quit's join, alongside OpenSSL's own clean-up at process exit, which frees
// the same state (a double free).
void releaseThreadState()
{
    threadHandles.drop();
    OPENSSL_thread_stop();
}

// One line of libcurl's cookie list (the Netscape cookie-file format):
// domain, include-subdomains flag, path, secure flag, expiry, name, value.
// The domain carries a "#HttpOnly_" prefix for HTTP-only cookies.
struct CookieLine
{
    QByteArrayList fields;

    bool isWellFormed() const { return fields.size() == 7; }
    QByteArray domain() const
    {
        QByteArray domain = fields[0];
        if (domain.startsWith("#HttpOnly_"))
            domain = domain.mid(int(sizeof("#HttpOnly_")) - 1);
        if (domain.startsWith('.'))
            domain = domain.mid(1);
        return domain.toLower();
    }
    bool includesSubdomains() const { return fields[1] == "TRUE"; }
    QByteArray path() const { return fields[2]; }
    bool isSecure() const { return fields[3] == "TRUE"; }
};

bool isSentTo(const CookieLine &cookie, const QUrl &url)
{
    const QByteArray host = url.host().toLower().toUtf8();
    const QByteArray domain = cookie.domain();
    const bool domainMatches
        = host == domain || (cookie.includesSubdomains() && host.endsWith('.' + domain));
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    const QByteArray cookiePath = cookie.path();
    const bool pathMatches = path == cookiePath
        || (path.startsWith(cookiePath)
            && (cookiePath.endsWith('/') || path.at(cookiePath.size()) == '/'));
    const bool schemeMatches = !cookie.isSecure() || url.scheme() == QLatin1String("https");
    return domainMatches && pathMatches && schemeMatches;
}

} // namespace

void CurlThreadHandles::ensureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        ThreadRegistry::setThreadEndHook(&releaseThreadState);
    });
}

void *CurlThreadHandles::handle(bool withCookies)
{
    ensureGlobalInit();
    // A handle keeps its live connections and its TLS session cache through
    // curl_easy_reset, and a resumed session is not verified again: a
    // server trusted only through an extra CA that is gone now would stay
    // trusted. Trust changes are rare; starting the thread's handles afresh
    // costs one connection.
    const QByteArray trust = TlsTrust::trustKey();
    if (trust != threadHandles.trust) {
        threadHandles.drop();
        threadHandles.trust = trust;
    }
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

void CurlThreadHandles::removeAllCookies()
{
    curl_easy_setopt(static_cast<CURL *>(handle(true)), CURLOPT_COOKIELIST, "ALL");
}

void CurlThreadHandles::deleteCookiesForURL(const QUrl &url)
{
    CURL *curl = static_cast<CURL *>(handle(true));
    curl_slist *cookies = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) != CURLE_OK)
        return;
    QList<CookieLine> doomed;
    for (const curl_slist *entry = cookies; entry != nullptr; entry = entry->next) {
        const CookieLine cookie { QByteArray(entry->data).split('\t') };
        if (cookie.isWellFormed() && isSentTo(cookie, url))
            doomed.append(cookie);
    }
    curl_slist_free_all(cookies);
    // Each cookie is replaced by an expired one of the same name, domain and
    // path, which the jar drops. Other threads' transfers go on meanwhile,
    // and no cookie but these is touched.
    for (CookieLine cookie : std::as_const(doomed)) {
        cookie.fields[4] = "1";
        cookie.fields[6].clear();
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, cookie.fields.join('\t').constData());
    }
}

} // namespace tavik
