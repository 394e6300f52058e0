#pragma once

#include "support/http/Endpoints.h"

#include <QList>
#include <QString>

namespace tavik {

// The outside services the sharing clients talk to, each an endpoint of its
// own so that tests and the demo can point it at a stand-in. None of them is
// signed: the reader service's bearer token never goes to these hosts.
class SharingEndpoints
{
public:
    SharingEndpoints() = delete;

    static QList<Endpoints::Definition> definitions();

    // Makes them known to Endpoints; cheap and harmless to repeat, so each
    // client calls it before it builds an address.
    static void registerAll();

    // Endpoints::url() after registerAll().
    static QUrl url(const QString &name, const QString &pathAndQuery);
    static QUrl baseUrl(const QString &name);
};

} // namespace tavik
