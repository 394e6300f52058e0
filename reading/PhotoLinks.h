#pragma once

#include "reading/ReadingHosts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tavik {

class Article;

// Links to photo pages in an article's text become enclosures, so that the
// photo can be downloaded like an attached file: the page's photo id names
// the entry, a pseudo-address or the photo service's image API is its value.
class PhotoLinks
{
public:
    struct Enclosure
    {
        QString name;
        QString url;
        bool operator==(const Enclosure &) const = default;
    };

    explicit PhotoLinks(const ReadingHosts &hosts = ReadingHosts::builtIn());

    // Every match of the four patterns, pattern by pattern, in `text`.
    QList<Enclosure> enclosuresIn(const QString &text) const;

    // The same for a text still in UTF-8: only a text that holds one of
    // the sites is converted for the patterns.
    QList<Enclosure> enclosuresInUtf8(QByteArrayView text) const;

    // Searches the content, then the summary; each match adds an entry to
    // the article's enclosures and sets hasEnclosures.
    void addTo(Article &article) const;
    // Adds what was found in the article's texts as addTo() does.
    static void addFound(Article &article, const QList<Enclosure> &found);

private:
    struct Pattern
    {
        QString needle; // a plain substring every match holds
        QString regex;
        QString namePrefix;
        QString nameSuffix;
        QString urlPrefix;
        QByteArray needleUtf8 = {};
    };

    // The matches of one pattern in a text that holds its needle.
    static void appendMatches(const QString &text, const Pattern &pattern, QList<Enclosure> &found);

    QList<Pattern> m_patterns;
};

} // namespace tavik
