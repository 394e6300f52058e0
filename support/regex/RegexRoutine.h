#pragma once

#include "platform/Error.h"
#include "support/regex/RegexTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// The routines behind the public operations, one per kind of answer. Each takes the
// selector text of the operation it serves, which names the call in argument exceptions.
class RegexRoutine
{
public:
    static QStringList components(const char *selector, const QString &subject,
                                  const QString &pattern, RegexOptions options, RegexRange range,
                                  int capture, Error *error);
    static QStringList firstCaptureComponents(const char *selector, const QString &subject,
                                              const QString &pattern, RegexOptions options,
                                              RegexRange range, Error *error);
    static QList<QStringList> allCaptureComponents(const char *selector, const QString &subject,
                                                   const QString &pattern, RegexOptions options,
                                                   RegexRange range, Error *error);

    static quint64 replaceInPlace(const char *selector, QString &subject, const QString &pattern,
                                  const QString &replacement, RegexOptions options,
                                  RegexRange range, Error *error);
    // A null string when the failure went to `error`.
    static QString replacedCopy(const char *selector, const QString &subject,
                                const QString &pattern, const QString &replacement,
                                RegexOptions options, RegexRange range, Error *error);

    static bool isMatched(const char *selector, const QString &subject, const QString &pattern,
                          RegexOptions options, RegexRange range, Error *error);
    static RegexRange firstRange(const char *selector, const QString &subject,
                                 const QString &pattern, RegexOptions options, RegexRange range,
                                 int capture, Error *error);
    static QString firstText(const char *selector, const QString &subject, const QString &pattern,
                             RegexOptions options, RegexRange range, int capture, Error *error);

    static QStringList separated(const char *selector, const QString &subject,
                                 const QString &pattern, RegexOptions options, RegexRange range,
                                 Error *error);

    // `receiverKind` is '+' when the pattern is an argument, '-' when it is the receiver.
    static qint64 captureCount(const char *selector, char receiverKind, const QString &regex,
                               RegexOptions options, Error *error);
    // The same without ever throwing: -1 for a null or refused pattern.
    static qint64 quietCaptureCount(const QString &regex, RegexOptions options, Error *error);
};

} // namespace tavik
