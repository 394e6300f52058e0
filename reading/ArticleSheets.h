#pragma once

#include "data/parsers/SearchParser.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// What the label sheet, its completion and the likers display show.
namespace ArticleSheets {

// The label names of an article (whole, "/" and all): its subscription's
// folders first, then its own labels, duplicates kept. Empty when either id
// is null.
QStringList getAllTagsForPost(const QString &postID, const QString &subscription);
// The label field's text: every name followed by ",".
QString tagTokens(const QStringList &labels);
// The label names (all of "<name>" in "user/<id>/label/<name>") that begin with
// `typed` once case and diacritics are set aside, in `allLabels` order.
QStringList labelCompletions(const QStringList &allLabels, const QString &typed);

struct LikersDisplay
{
    QString text; // "Liked by %1 persons"
    QStringList items; // display names, at most 50
};
// Nothing for an empty list: the display stays as it was.
std::optional<LikersDisplay> likersDisplay(const QList<Liker> &likers);
constexpr int MaximumLikerItems = 50;

} // namespace ArticleSheets
} // namespace tavik
