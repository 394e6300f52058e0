/*
 * Serves the pages the browser share rows open: one GET route per distinct path from the send-to
 * table, all answered by one function that lists the request path and each query field,
 * HTML-escaped.
 */
#include "tools/sharing/SharePages.h"

#include "sharing/sendto/SendToServices.h"
#include "tools/FormFields.h"

namespace tavik {

namespace {

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

TestHttpResponse page(const TestHttpRequest &request)
{
    QByteArray body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                      "<title>Shared</title></head>\n<body><h1>Received at "
        + escaped(QString::fromUtf8(request.path)) + "</h1>\n<dl>\n";
    const FormFields fields(request.query);
    for (const auto &[name, value] : fields.fields()) {
        body += "<dt>" + escaped(name) + "</dt><dd>" + escaped(value) + "</dd>\n";
        // The link arrives escaped and then hex-encoded: one decoding more
        // shows the address the user shared.
        const QString link = percentDecoded(value);
        // A value that decoding leaves unchanged gets only its first dd.
        if (link != value)
            body += "<dd>" + escaped(link) + "</dd>\n";
    }
    body += "</dl></body></html>\n";
    return TestHttpResponse::text(200, body, "text/html; charset=utf-8");
}

} // namespace

SharePages::SharePages()
{
    for (const QByteArray &path : paths())
        addRoute("GET", path, page);
}

QByteArrayList SharePages::paths()
{
    QByteArrayList paths;
    for (const SendToServices::Row &row : SendToServices::rows()) {
        if (row.kind != SendToServices::Kind::BrowserRow)
            continue;
        // Keeps the text before the first '?', or the whole template when there is none; a
        // repeated path keeps its first place.
        const QByteArray path = row.pathTemplate.section(QLatin1Char('?'), 0, 0).toUtf8();
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

QStringList SharePages::endpointNames()
{
    QStringList names;
    for (const SendToServices::Row &row : SendToServices::rows()) {
        // Unlike paths(), nothing is deduplicated here.
        if (row.kind == SendToServices::Kind::BrowserRow)
            names.append(row.endpoint);
    }
    return names;
}

} // namespace tavik
