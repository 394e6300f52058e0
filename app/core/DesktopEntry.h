#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// The few keys of a desktop entry file that choosing a feed reader needs,
// read from its "[Desktop Entry]" group. Other groups, localised names and
// unknown keys are passed over.
struct DesktopEntry
{
    QString name;
    QString icon;
    QStringList mimeTypes;
    bool hidden = false;
    bool noDisplay = false;

    // None when the text has no "[Desktop Entry]" group or no Name there.
    static std::optional<DesktopEntry> parse(const QByteArray &text);
    // The desktop id of a file under an applications folder: its path below
    // the folder with "/" turned into "-".
    static QString desktopId(const QString &relativePath);

    bool handles(const QString &mimeType) const { return mimeTypes.contains(mimeType); }
};

} // namespace tavik
