/*
 * Describes every reader write as a row holding its name, path, ordered form fields and queueing
 * options, in a table built once and indexed by the Write enumeration. body() walks a row's fields
 * in order. Fixed fields take their text from the row, and the other fields take the caller's
 * values in turn, each encoded according to its kind. The edit token always comes last.
 * succeeded(), resultText() and ending() then read the service's reply against the row's Success
 * rule, and ending() builds on the other two.
 */
#include "data/reader/ReaderWriteTable.h"

#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderRequest.h"
#include "support/JSON/SBJson.h"

#include <QVariantMap>

namespace tavik {

namespace {

using Write = ReaderWriteTable::Write;
using Success = ReaderWriteTable::Success;
using Field = ReaderWriteTable::Field;
using Kind = ReaderWriteTable::Field::Kind;

// The whole value is this text; such a field takes no caller value.
Field fixed(const char *name, const char *text)
{
    return { QString::fromLatin1(name), Kind::Fixed, QString::fromLatin1(text) };
}

// The prefix is written unencoded before each given value, as in "user/-/label/" followed by
// formValue(name).
Field escaped(const char *name, const char *prefix = "")
{
    return { QString::fromLatin1(name), Kind::Escaped, QString::fromLatin1(prefix) };
}

// No prefix; each value is passed through hexEscaped().
Field hex(const char *name)
{
    return { QString::fromLatin1(name), Kind::Hex, QString() };
}

// The value is copied unchanged, so it must reach body() already encoded.
Field asGiven(const char *name)
{
    return { QString::fromLatin1(name), Kind::AsGiven, QString() };
}

// Only the share and unshare rows use the cookie-keeping variant.
const ReaderWriteTable::Options Queued { .queued = true };
const ReaderWriteTable::Options QueuedWithCookies { .queued = true, .keepsCookies = true };
const ReaderWriteTable::Options NotQueued {};

// Paths used by several rows; the others are written inline once.
const QString EditTag = QStringLiteral("/reader/api/0/edit-tag?client=scroll");
const QString SubscriptionEdit = QStringLiteral("/reader/api/0/subscription/edit?client=scroll");
const QString ItemEdit = QStringLiteral("/reader/api/0/item/edit?client=scroll");

} // namespace

const QList<ReaderWriteTable::Definition> &ReaderWriteTable::definitions()
{
    // Row order must match the Write enumeration, since definition() indexes by value. A row's
    // field order is both the form's order and the order in which body() takes entries from
    // Values, with Fixed fields skipped. For example, setClicked takes Values[0] for "s" and
    // Values[1] for "i".
    static const QList<Definition> table = {
        { Write::Clicked,
          "setClicked",
          EditTag,
          { fixed("a", "user/-/state/com.google/tracking-item-link-used"), escaped("s"),
            escaped("i") },
          Queued },
        { Write::Read,
          "setRead",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("a", "user/-/state/com.google/read"),
            fixed("r", "user/-/state/com.google/kept-unread"), escaped("i") },
          Queued },
        { Write::UnRead,
          "setUnRead",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("r", "user/-/state/com.google/read"),
            fixed("a", "user/-/state/com.google/kept-unread"), escaped("i") },
          Queued },
        { Write::Favor,
          "setFavor",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("a", "user/-/state/com.google/starred"), escaped("i") },
          Queued },
        { Write::UnFavor,
          "setUnFavor",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("r", "user/-/state/com.google/starred"), escaped("i") },
          Queued },
        { Write::Share,
          "setShare",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("a", "user/-/state/com.google/broadcast"),
            escaped("i") },
          QueuedWithCookies },
        { Write::UnShare,
          "setUnShare",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("r", "user/-/state/com.google/broadcast"),
            escaped("i") },
          QueuedWithCookies },
        { Write::Like,
          "setLike",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("a", "user/-/state/com.google/like"), escaped("i") },
          Queued },
        { Write::UnLike,
          "setUnLike",
          EditTag,
          { fixed("ac", "edit-tags"), fixed("r", "user/-/state/com.google/like"), escaped("i") },
          Queued },
        // Label names are escaped although the service took them as given: a
        // name with "&" or "=" would otherwise split the form.
        { Write::EditTags,
          "editTagsForPost",
          EditTag,
          { fixed("async", "true"), escaped("a", "user/-/label/"), escaped("r", "user/-/label/"),
            escaped("i") },
          NotQueued },
        { Write::AddComment,
          "addComment",
          QStringLiteral("/reader/api/0/comment/edit?client=scroll"),
          { fixed("s", "user/-/state/com.google/broadcast"), escaped("i"),
            fixed("action", "addcomment"), fixed("output", "json"), escaped("comment") },
          NotQueued,
          Success::ReplyText },
        // The record knows no address of the feed but its stream id; the
        // feed's title goes as its source address, as the service has always
        // been sent.
        { Write::ShareWithNote,
          "setShareWithNote",
          QStringLiteral("/reader/api/0/item/edit?&client=link-bookmarklet-form"),
          { escaped("title"), escaped("url"), escaped("annotation"), fixed("share", "true"),
            fixed("linkify", "false"), escaped("snippet"), escaped("srcTitle"), escaped("srcUrl") },
          NotQueued },
        { Write::AddNote,
          "addNote",
          ItemEdit,
          { escaped("title"), escaped("snippet"), asGiven("share"), fixed("linkify", "true") },
          NotQueued },
        { Write::RemoveNote,
          "removeNote",
          QStringLiteral("/reader/api/0/item/delete?client=scroll"),
          { escaped("i") },
          NotQueued },
        { Write::SetLabel,
          "setLabel",
          SubscriptionEdit,
          { fixed("ac", "edit"), escaped("a"), hex("s") },
          Queued,
          Success::ReplyOKOrQueued },
        { Write::UnsetLabel,
          "unsetLabel",
          SubscriptionEdit,
          { fixed("ac", "edit"), escaped("r"), hex("s") },
          Queued,
          Success::ReplyOKOrQueued },
        { Write::SetName,
          "setName",
          SubscriptionEdit,
          { fixed("ac", "edit"), escaped("t"), hex("s") },
          NotQueued },
        { Write::RenameFolder,
          "renameFolder",
          SubscriptionEdit,
          { fixed("ac", "edit"), escaped("r"), escaped("a", "user/-/label/"), escaped("s") },
          NotQueued },
        { Write::Subscribe,
          "subscribeToFeed",
          QStringLiteral("/reader/api/0/subscription/quickadd?client=screen&output=xml"),
          { fixed("ac", "subscribe"), hex("quickadd") },
          NotQueued,
          Success::QuickAddStreamId },
        { Write::Unsubscribe,
          "unsubscribeFromFeed",
          QStringLiteral("/reader/api/0/subscription/edit?client=screen"),
          { fixed("ac", "unsubscribe"), hex("s") },
          NotQueued },
        { Write::DisableLabel,
          "disableLabel",
          QStringLiteral("/reader/api/0/disable-tag?client=settings"),
          { escaped("s") },
          NotQueued },
        { Write::MarkAllAsRead,
          "markAllAsRead",
          QStringLiteral("/reader/api/0/mark-all-as-read?client=scroll"),
          { asGiven("s"), asGiven("ts") },
          NotQueued },
    };
    return table;
}

const ReaderWriteTable::Definition &ReaderWriteTable::definition(Write write)
{
    // The table is in the order of the enumeration.
    return definitions().at(static_cast<qsizetype>(write));
}

QString ReaderWriteTable::body(const Definition &definition, const Values &values,
                               const QString &token)
{
    QString form;
    // Counts only non-fixed fields: the nth non-fixed field takes values[n].
    qsizetype next = 0;
    for (const Field &field : definition.fields) {
        if (field.kind == Field::Kind::Fixed) {
            form += field.name + QLatin1Char('=') + field.text + QLatin1Char('&');
            continue;
        }
        // An index past the end gives an empty list, so the field is left out rather than failing.
        // A list with several strings repeats the field, as in a=user/-/label/x&a=user/-/label/y.
        const QStringList given = values.value(next++);
        for (const QString &value : given) {
            QString encoded;
            switch (field.kind) {
            case Field::Kind::Escaped:
                encoded = ReaderEscaping::formValue(value);
                break;
            case Field::Kind::Hex:
                encoded = ReaderEscaping::hexEscaped(value);
                break;
            case Field::Kind::AsGiven:
            // Fixed cannot reach this point after the continue above; it is listed so the switch
            // covers every kind.
            case Field::Kind::Fixed:
                encoded = value;
                break;
            }
            // For non-fixed kinds field.text is the prefix, placed unencoded before the encoded
            // value.
            form += field.name + QLatin1Char('=') + field.text + encoded + QLatin1Char('&');
        }
    }
    // Every field already ends in "&", so the token follows directly. Example: setRead with i
    // "abc" and token "tk" gives
    // ac=edit-tags&a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread&i=abc&T=tk.
    return form + QStringLiteral("T=") + token;
}

bool ReaderWriteTable::succeeded(Success success, const HttpResult &result, bool queued)
{
    // An exact "OK" counts as success under every Success rule.
    if (ReaderRequest::isAcceptedWriteReply(result))
        return true;
    // Only ReplyOKOrQueued rows count a queued write that got no reply as done; any reply other
    // than exactly "OK" fails.
    return success == Success::ReplyOKOrQueued && !result.hasReply() && queued;
}

QString ReaderWriteTable::resultText(Success success, const HttpResult &result)
{
    // With no reply, both rules give empty text.
    if (!result.hasReply())
        return QStringLiteral("");
    if (success == Success::ReplyText)
        return QString::fromUtf8(result.reply().body);
    // The query asks for XML, but the service answers quick-adds in JSON.
    const QVariantMap reply = JSONValue(result.reply().body).toMap();
    const QVariant count = reply.value(QStringLiteral("numResults"));
    if (count.typeId() != QMetaType::LongLong || count.toLongLong() != 1)
        return QStringLiteral("");
    const QVariant streamId = reply.value(QStringLiteral("streamId"));
    // A missing or non-string streamId also gives "".
    return streamId.typeId() == QMetaType::QString ? streamId.toString() : QStringLiteral("");
}

ReaderWriteTable::Ending ReaderWriteTable::ending(Success success, const HttpResult &result,
                                                  bool queued)
{
    // A quick-add is judged by a non-empty stream id rather than an "OK" body; every other row is
    // judged by succeeded().
    if (success == Success::QuickAddStreamId ? !resultText(success, result).isEmpty()
                                             : succeeded(success, result, queued))
        return Ending::Done;
    // A missing reply is its own ending, kept apart from a refusal.
    if (!result.hasReply())
        return Ending::Unanswered;
    // For other rows, any reply that failed succeeded() is a refusal.
    if (success != Success::QuickAddStreamId)
        return Ending::Refused;
    // Only the service's own list of results says the address has no feed;
    // an error page says nothing about the address.
    constexpr int FirstErrorStatus = 400;
    // The body is parsed again here, because resultText() keeps nothing of its parse.
    const QVariant count
        = JSONValue(result.reply().body).toMap().value(QStringLiteral("numResults"));
    // Example: status 200 with numResults 0 gives NoSingleFeed. Status 404 with the same body, or
    // a 200 body without an integer count, gives Refused.
    return result.reply().statusCode < FirstErrorStatus && count.typeId() == QMetaType::LongLong
            && count.toLongLong() != 1
        ? Ending::NoSingleFeed
        : Ending::Refused;
}

} // namespace tavik
