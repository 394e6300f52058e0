/*
 * Answers the shortener and photo-lookup routes, each in its service's own reply format, from
 * state that handlers and tests share under the service's lock: the failing routes, the known
 * photo ids and the long URLs received. All four shorteners record through shortLink, which
 * numbers links across all of them. The lookups hand out image URLs that the /images/ prefix route
 * serves.
 */
#include "tools/sharing/ShortenerService.h"

#include "tools/FormFields.h"
#include "tools/SamplePng.h"

namespace tavik {

ShortenerService::ShortenerService()
{
    // Only these ids are found until addPhoto adds more.
    m_photos = { QStringLiteral("5309"), QStringLiteral("BxYz12") };

    addRoute("GET", "/api.php", [this](const TestHttpRequest &request) {
        const QString longUrl = FormFields(request.query).value(QStringLiteral("longurl"));
        // Errors keep status 200 and carry the error text in the body, so clients must read the
        // body to tell failure apart.
        if (m_failing.contains(Route::Plain) || longUrl.isEmpty())
            return TestHttpResponse::text(200, "Error: Please enter a valid URL to shorten");
        return TestHttpResponse::text(200, shortLink(QStringLiteral("p"), longUrl).toUtf8());
    });
    addRoute("GET", "/v3/shorten", [this](const TestHttpRequest &request) {
        const FormFields fields(request.query);
        const QString longUrl = fields.value(QStringLiteral("longUrl"));
        // The request must also ask for format=json; the error reply is HTTP 200 with status_code
        // 500 inside the JSON.
        if (m_failing.contains(Route::Bitly) || longUrl.isEmpty()
            || fields.value(QStringLiteral("format")) != QLatin1String("json"))
            return TestHttpResponse::text(
                200, R"({"status_code":500,"status_txt":"INVALID_URI","data":[]})",
                "application/json");
        const QString link = shortLink(QStringLiteral("b"), longUrl);
        return TestHttpResponse::text(200,
                                      R"({"status_code":200,"status_txt":"OK","data":{"url":")"
                                          + link.toUtf8() + R"(","global_hash":"x"}})",
                                      "application/json");
    });
    addRoute("GET", "/api/v1/kelvo/create", [this](const TestHttpRequest &request) {
        const FormFields fields(request.query);
        const QString longUrl = fields.value(QStringLiteral("url"));
        // Any non-empty key is accepted; its value is never compared.
        if (m_failing.contains(Route::Keyed) || longUrl.isEmpty()
            || fields.value(QStringLiteral("key")).isEmpty())
            return TestHttpResponse::text(200, "ERROR: invalid key or url");
        return TestHttpResponse::text(200, shortLink(QStringLiteral("k"), longUrl).toUtf8());
    });
    addRoute("GET", "/tweak/shorten", [this](const TestHttpRequest &request) {
        const QString longUrl = FormFields(request.query).value(QStringLiteral("long"));
        if (m_failing.contains(Route::FirstLine) || longUrl.isEmpty())
            return TestHttpResponse::text(200, "invalid address");
        // The link is only the first line; the client must drop what follows.
        return TestHttpResponse::text(
            200, shortLink(QStringLiteral("t"), longUrl).toUtf8() + "\nshortened\n");
    });
    addRoute("GET", "/services/rest/", [this](const TestHttpRequest &request) {
        const FormFields fields(request.query);
        const QString id = fields.value(QStringLiteral("photo_id"));
        // Besides a known photo_id the method must be flickr.photos.getSizes, or the fail document
        // is sent.
        if (m_failing.contains(Route::Flickr) || !m_photos.contains(id)
            || fields.value(QStringLiteral("method")) != QLatin1String("flickr.photos.getSizes"))
            return TestHttpResponse::text(200,
                                          "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                          "<rsp stat=\"fail\">\n\t<err code=\"1\" "
                                          "msg=\"Photo not found\" />\n</rsp>\n",
                                          "text/xml; charset=utf-8");
        QByteArray sizes;
        const char *labels[] = { "Square", "Thumbnail", "Medium", "Original" };
        for (const char *label : labels) {
            // Each size has its own image path: id 5309 with Square gives /images/5309_square.png
            // here, served by the /images/ prefix route.
            const QByteArray source
                = url("/images/" + id.toUtf8() + "_" + QByteArray(label).toLower() + ".png")
                      .toEncoded();
            sizes += "\t\t<size label=\"" + QByteArray(label)
                + "\" width=\"16\" height=\"16\" "
                  "source=\""
                + source + "\" url=\"" + source + "\" media=\"photo\" />\n";
        }
        return TestHttpResponse::text(200,
                                      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                      "<rsp stat=\"ok\">\n\t<sizes canblog=\"0\" canprint=\"0\" "
                                      "candownload=\"1\">\n"
                                          + sizes + "\t</sizes>\n</rsp>\n",
                                      "text/xml; charset=utf-8");
    });
    addRoute("GET", "/api/v1/oembed/", [this](const TestHttpRequest &request) {
        const QString page = FormFields(request.query).value(QStringLiteral("url"));
        const QString prefix = QStringLiteral("http://127.0.0.1:%1/p/").arg(port());
        QString id;
        if (page.startsWith(prefix) && page.endsWith(QLatin1Char('/')))
            id = page.mid(prefix.size(), page.size() - prefix.size() - 1);
        if (m_failing.contains(Route::Oembed) || !m_photos.contains(id))
            return TestHttpResponse::text(404, "No Media Match");
        return TestHttpResponse::text(200,
                                      R"({"version":"1.0","type":"photo","title":"A photo","url":")"
                                          + url("/images/" + id.toUtf8() + ".png").toEncoded()
                                          + R"(","width":16,"height":16})",
                                      "application/json");
    });
    addRoute(
        "GET", "/images/",
        [](const TestHttpRequest &request) {
            // One of seven sample images is chosen by hashing the path, so a given path gets the
            // same picture each time.
            return TestHttpResponse::text(200, samplePng(int(qHash(request.path) % 7)),
                                          "image/png");
        },
        true);
}

void ShortenerService::setFailing(Route route, bool failing)
{
    // m_failing is a set, so repeating either call changes nothing more.
    locked([&] {
        if (failing)
            m_failing.insert(route);
        else
            m_failing.remove(route);
    });
}

QStringList ShortenerService::receivedLongUrls()
{
    QStringList urls;
    locked([&] { urls = m_longUrls; });
    return urls;
}

void ShortenerService::addPhoto(const QString &id)
{
    locked([&] { m_photos.insert(id); });
}

// Called only from handlers, which already hold the service's lock; going through locked() here
// would deadlock on the non-recursive mutex. The number counts long URLs across all four
// shorteners: a first plain call gives <origin>/p1, a following Bitly call <origin>/b2, each with
// linkTail appended.
QString ShortenerService::shortLink(const QString &prefix, const QString &longUrl)
{
    m_longUrls.append(longUrl);
    return origin() + QLatin1Char('/') + prefix + QString::number(m_longUrls.size()) + linkTail;
}

} // namespace tavik
