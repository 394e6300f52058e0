#pragma once

#include "data/records/Article.h"

#include <QString>

class QMimeData;

namespace tavik {

// An article copied or dragged out of the list: plain text, HTML, its link
// (uri-list and Mozilla's url type) and the archived article in a type of
// our own, which only this program's views take.
namespace ArticlePasteboard {

// "title\ncontent\n\n".
QString plainText(const Article &article);
// The link and title (escaped) and the content in a small page; characters
// outside ASCII as numeric references.
QString html(const Article &article);
// Writes every flavour; the link flavours only for an http or https link.
void write(QMimeData &data, const ArticlePtr &article, const QString &articleMimeType);

} // namespace ArticlePasteboard
} // namespace tavik
