#include "support/http/TlsTrust.h"

#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

const char *const TlsTrust::ExtraCAFileEnvironment = "TAVIK_EXTRA_CA_FILE";
const QString TlsTrust::ExtraCAFileKey = QStringLiteral("extraCAFile");

namespace {

// libcurl has loaded the system CAs into the context's store by the time it
// calls this, so the extra file adds to them rather than replacing them (as
// CURLOPT_CAINFO would).
CURLcode addExtraAuthorities(CURL *, void *sslContext, void *pathData)
{
    const auto *path = static_cast<const QByteArray *>(pathData);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, path->constData()) != 1) {
        DDLogWarn(QStringLiteral("Could not load the extra CA file %1")
                      .arg(QString::fromLocal8Bit(*path)));
    }
    // A broken extra file must not stop the system CAs from working.
    return CURLE_OK;
}

} // namespace

QString TlsTrust::extraCAFile()
{
    const QString fromEnvironment = qEnvironmentVariable(ExtraCAFileEnvironment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return UserDefaults::standardUserDefaults().stringForKey(ExtraCAFileKey);
}

QByteArray TlsTrust::trustKey()
{
    const QString file = extraCAFile();
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    return QFile::encodeName(file) + '\n' + QByteArray::number(info.size()) + '\n'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

void TlsTrust::configure(void *curlHandle)
{
    CURL *curl = static_cast<CURL *>(curlHandle);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

    const QString file = extraCAFile();
    if (file.isEmpty())
        return;
    // The path outlives every request of the thread that set it.
    thread_local QByteArray path;
    path = QFile::encodeName(file);
    if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthorities) != CURLE_OK) {
        DDLogWarn(
            QStringLiteral("The TLS library does not take extra CAs; %1 is ignored").arg(file));
        return;
    }
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &path);
#if LIBCURL_VERSION_NUM >= 0x075700
    // The callback adds to the store it is given; a cached store would keep
    // the extra CAs for later requests after the setting is gone.
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
}

} // namespace tavik
