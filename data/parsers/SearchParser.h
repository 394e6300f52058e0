#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// One person who liked an item; each text is "" when the reply names none.
struct Liker
{
    QString userId;
    QString displayName;
    QString location;

    bool operator==(const Liker &) const = default;
};

// Reads the search and likers replies.
class SearchParser
{
public:
    // The item ids (decimal text) of a search reply, in reply order; a result
    // without an id is skipped.
    QStringList parseXML(const QByteArray &utf8) const;
    QStringList parseXML(const QString &text) const { return parseXML(text.toUtf8()); }

    QList<Liker> parseLikers(const QByteArray &utf8) const;
    QList<Liker> parseLikers(const QString &text) const { return parseLikers(text.toUtf8()); }
};

} // namespace tavik
