#pragma once

#include <QString>
#include <QVariantMap>

namespace tavik {

// The application keys and secrets the sharing services were built with,
// as settings: each defaults to the built-in value and can be replaced
// without a new build.
class SharingSettings
{
public:
    SharingSettings() = delete;

    // The keys and their built-in values.
    static QVariantMap builtInDefaults();
    // Registers builtInDefaults() with the standard user defaults.
    static void registerDefaults();

    // The setting, or its built-in value when nothing is set or registered.
    static QString value(const QString &key);
};

} // namespace tavik
