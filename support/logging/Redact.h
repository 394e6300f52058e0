#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

// The one place that decides what a log line may not show. Everything that
// logs requests, headers, bodies, URLs or authorisation objects passes them
// through here first, so that no token, secret or password reaches a log file.
namespace tavik {

inline constexpr char RedactedText[] = "<redacted>";

// Field names whose values never appear in a log: OAuth tokens, secrets,
// grants and the revocation's "token", passwords, the password sign-in's
// "SID", "LSID" and "Auth", the authorisation code "code" and the reader
// service's edit token "T" (those two case-sensitive: "Code" and "t" are
// harmless).
bool isSensitiveFieldName(const QString &name);
// Authorization, Proxy-Authorization, Cookie and Set-Cookie, any case.
bool isSensitiveHeaderName(const QString &name);

// Free text: header lines of sensitive headers, "Bearer ..." and
// "GoogleLogin auth=..." credentials, sensitive JSON string fields (double or
// single quotes) and sensitive key=value pairs of form bodies, URL queries,
// fragments, paths and key=value lines (names and separators also
// percent-encoded), "name: value" lines, unquoted JSON values and
// property-list <key>/<string> pairs. "code=" counts only as a form or query
// field (at the start, after "?", "&" or "#") or a JSON field, never as the
// "Code=" of an error. Linear in the length of the text.
QString redactForLog(const QString &text);
QString redactForLog(const QByteArray &utf8);

// Also drops a password in the user-info part.
QString redactUrlForLog(const QUrl &url);
QString redactFormBodyForLog(const QByteArray &body);

QString redactHeaderValueForLog(const QString &name, const QString &value);
QMap<QString, QString> redactHeadersForLog(const QMap<QString, QString> &headers);

// For decoded JSON and authorisation objects: sensitive keys at any depth
// lose their values, every other string is redacted as free text.
QVariant redactValueForLog(const QVariant &value);

} // namespace tavik
