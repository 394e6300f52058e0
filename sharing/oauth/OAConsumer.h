#pragma once

#include <QString>

namespace tavik {

// The application's OAuth 1.0a consumer key and secret.
struct OAConsumer
{
    QString key;
    QString secret;
};

} // namespace tavik
