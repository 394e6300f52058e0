#pragma once

#include <QString>

namespace tavik {

// The encodings of values sent to the reader service, as pure functions.
//
// "Escaped" is the loose URL escaping the service has always been sent: only
// characters that may not appear in a URL at all are percent-encoded, the
// reserved ones stay. That is not enough for a form value: a title holding
// "&" or "=" would end the field or add one of its own, a "+" would arrive
// as a blank. formValue() therefore also encodes & = + # ;, and nothing else,
// so that every ordinary value is sent exactly as before.
class ReaderEscaping
{
public:
    ReaderEscaping() = delete;

    // UTF-8 percent-encoding (upper-case hex) of blanks, controls, non-ASCII
    // and " % < > \ ^ ` { | }; everything else stays, brackets included.
    // The escaping of every value of the writes and reads.
    static QString escaped(const QString &text);

    // escaped(), then & = + # ; percent-encoded as well: the form of every
    // free-text value, label name and stream id a form or query carries.
    static QString formValue(const QString &text);

    // Every UTF-16 unit as "%" and its value in lower-case hex without
    // leading zeros. "" for a null string as for an empty one.
    static QString encodedHexString(const QString &text);

    // encodedHexString(escaped(text)): the form of subscription stream ids and
    // quick-add addresses. Hex digits only, so it cannot split a form.
    static QString hexEscaped(const QString &text);

    // ? @ & blank , replaced by %3F %40 %26 %20 %2C, in that order, and
    // nothing else: what keeps a stream address in one piece where it becomes
    // part of a path or of a key built from one.
    static QString escapedPathDelimiters(const QString &text);

    // escaped() and also [ ] #: the first step for a stream id that becomes
    // part of an Atom stream path, where the id's own query (if any) stays.
    static QString escapedStreamId(const QString &text);

    // escapedPathDelimiters(escapedStreamId(text)): a plain stream id that
    // becomes part of an Atom stream path.
    static QString escapedStreamPath(const QString &text);

    // The stream id of a mark-all-as-read: its "?xt=.../read" and
    // "?xt=.../created" filters removed (any case), escaped(), the path
    // delimiters replaced, and the remaining = + # ; encoded as for every
    // form value.
    static QString markAllAsReadStream(const QString &streamId);

    // A stream id as the value of an "s=" piece of an item-id query (the
    // older items of a list, the engine's stream fetches): escapedStreamId(),
    // then ? @ & blank , / : = replaced by %3F %40 %26 %20 %2C %2F %3A %3D in
    // that order, and + ; encoded as well, so that no id can end the value,
    // start another piece or arrive with a blank in it.
    static QString streamQueryValue(const QString &streamId);
};

} // namespace tavik
