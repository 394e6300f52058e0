/*
 * Flattens an Article into a list of strings, mostly one per field, so tests can compare two
 * parses with one EXPECT_EQ and see which entry differs.
 */
#pragma once

#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "data/records/Article.h"

#include <QStringList>

namespace tavik::test {

// Every field a parse fills, as text, to compare two parses whole. A null
// text shows apart from an empty one: the store and the lists tell them
// apart too.
inline QStringList articleFields(const Article &a)
{
    // Null prints as "<null>", a text that an empty string never produces.
    const auto shown
        = [](const QString &text) { return text.isNull() ? QStringLiteral("<null>") : text; };
    QStringList comments;
    // Each comment adds four entries, and all of them are joined by '|' into a single list item,
    // so comment order matters.
    for (const ArtCommentPtr &c : a.comments())
        comments << shown(c->commentStr()) << shown(c->commentID()) << shown(c->commentUser())
                 << shown(c->commentUserID());
    QStringList annotations;
    for (const ArtAnnotationPtr &n : a.annotations())
        annotations << shown(n->annoStr()) << shown(n->annoUser()) << shown(n->annoUserID());
    QStringList enclosures;
    const auto map = a.enclosures() ? a.enclosures()->toMap() : QMap<QString, QString>();
    // QMap iterates in key order, so the same enclosures built in a different order still compare
    // equal.
    for (auto it = map.begin(); it != map.end(); ++it)
        enclosures << it.key() + QLatin1Char('=') + it.value();
    // The flags become one string of their numbers in this fixed order, with a bool giving 0 or 1.
    // "<no labels>" tells an absent label list apart from an empty one, which joins to "".
    return { shown(a.title()),
             shown(a.postID()),
             shown(a.feedID()),
             shown(a.feed()),
             shown(a.sourceID()),
             shown(a.author()),
             shown(a.subscriptionID()),
             shown(a.linkurl()),
             shown(a.contid()),
             shown(a.summary()),
             shown(a.summaryBaseUrl()),
             shown(a.content()),
             shown(a.contentBaseUrl()),
             shown(a.shockwaveEncl()),
             shown(a.foreignBroadcast()),
             a.published().toString(Qt::ISODateWithMs),
             a.updated().toString(Qt::ISODateWithMs),
             QString::number(a.unread()) + QString::number(a.favored()) + QString::number(a.fresh())
                 + QString::number(a.like()) + QString::number(a.shared())
                 + QString::number(a.broadcastFriends()) + QString::number(a.isLink())
                 + QString::number(a.isPost()) + QString::number(a.hasEnclosures()),
             a.labels() ? a.labels()->toList().join(u'|') : QStringLiteral("<no labels>"),
             enclosures.join(u'|'),
             comments.join(u'|'),
             annotations.join(u'|') };
}

} // namespace tavik::test
