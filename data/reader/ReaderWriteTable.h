#pragma once

#include "support/http/HttpResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// Every write of the reader service client as data: where it goes, the
// fields of its form in order, whether a failure is queued for a replay,
// whether it keeps the platform's cookie handling and what counts as success.
// GoogleConnector's write operations only pick their values and hand them
// to this table; the wire form is built here and nowhere else.
class ReaderWriteTable
{
public:
    ReaderWriteTable() = delete;

    enum class Write {
        Clicked,
        Read,
        UnRead,
        Favor,
        UnFavor,
        Share,
        UnShare,
        Like,
        UnLike,
        EditTags,
        AddComment,
        ShareWithNote,
        AddNote,
        RemoveNote,
        SetLabel,
        UnsetLabel,
        SetName,
        RenameFolder,
        Subscribe,
        Unsubscribe,
        DisableLabel,
        MarkAllAsRead,
    };

    // What the caller is answered.
    enum class Success {
        // YES only for the exact reply "OK".
        ReplyOK,
        // As ReplyOK, and YES too when no reply came at all but the write
        // was queued: the replay will make it, so the caller may show it as
        // made. A write neither delivered nor queued is NO.
        ReplyOKOrQueued,
        // The reply text as it came, "" when none came; no "OK" test.
        ReplyText,
        // A quick-add's reply: the new subscription's stream id when it names
        // exactly one result, else "".
        QuickAddStreamId,
    };

    // One field of a form: a fixed "name=text", or "name=" followed by the
    // operation's value (after `text`, encoded as the kind says), once per
    // value it is given; no value leaves the field out.
    struct Field
    {
        enum class Kind {
            Fixed,
            Escaped, // percent-escaped as a form value
            Hex, // escaped, then each unit as "%xx"
            AsGiven, // the operation prepared the text
        };
        QString name;
        Kind kind = Kind::Fixed;
        QString text;
    };

    struct Options
    {
        // A failure (no reply, or a reply other than "OK") is queued.
        bool queued = false;
        // Keep the platform's cookie handling instead of switching it off.
        bool keepsCookies = false;
    };

    struct Definition
    {
        Write write;
        const char *name;
        QString pathAndQuery;
        QList<Field> fields;
        Options options;
        Success success = Success::ReplyOK;
    };

    // The values of a write, one entry per field that is not Fixed, in order.
    using Values = QList<QStringList>;

    static const Definition &definition(Write write);
    static const QList<Definition> &definitions();

    // The form of a write: its fields in order, each followed by "&", then
    // "T=" and the edit token. Values beyond the open fields are ignored,
    // missing ones leave their fields out.
    static QString body(const Definition &definition, const Values &values, const QString &token);

    // The answer of a write whose success is a flag.
    static bool succeeded(Success success, const HttpResult &result, bool queued);
    // The answer of a write whose success is a text.
    static QString resultText(Success success, const HttpResult &result);

    // How a write ended, for the flows that tell the user why one failed.
    enum class Ending {
        Done,
        // The service answered and did not make the write.
        Refused,
        // A quick-add the service answered with a list of results that is
        // not exactly one feed: the address gives none (or several).
        NoSingleFeed,
        // No answer came (no connection, timed out, cut short): the service
        // may have made the write all the same.
        Unanswered,
    };
    static Ending ending(Success success, const HttpResult &result, bool queued);
};

} // namespace tavik
