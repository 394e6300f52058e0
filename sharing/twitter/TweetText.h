#pragma once

#include <QString>

namespace tavik {

// The rules of a tweet's text, in UTF-16 units as the service counts them.
class TweetText
{
public:
    TweetText() = delete;

    static constexpr qsizetype Limit = 140;

    // The first `count` units (none for a negative count), one fewer when
    // the cut would leave half a surrogate pair.
    static QString leftUnits(const QString &text, qsizetype count);

    // The compose sheet's first text: "<text>  <link>", the text cut to
    // "<first units>..." when text and link together reach 138 units. Never
    // more than the limit: the sheet shows what the send will post.
    static QString composeText(const QString &text, const QString &shortLink);

    // An edit is allowed while the text stays below 141 units counting the
    // inserted text only: the replaced range is not subtracted, so at the
    // limit even a one-for-one replacement is refused; deleting always works.
    static bool allowsEdit(qsizetype currentLength, qsizetype replacementLength)
    {
        return currentLength + replacementLength < Limit + 1;
    }

    // The same rule for an edit known only by the text before and after it,
    // whatever way the text came in: the units it adds are the fewest any
    // edit from `before` to `after` must add, so a move or a replacement
    // counts what it puts in, not what it puts back unchanged.
    static bool allowsChange(QStringView before, QStringView after);

    // The include-link check box: off removes every occurrence of the link
    // (any case); on appends it after one blank, cutting the text first
    // when both would pass the limit (and the link when it alone does).
    static QString withoutLink(const QString &text, const QString &shortLink);
    static QString withLink(const QString &text, const QString &shortLink);
};

} // namespace tavik
