#include "support/logging/Redact.h"

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

namespace tavik {

namespace {
// Names whose values are secrets wherever they stand: OAuth tokens and
// secrets, the revocation body's "token", a JWT grant's "assertion", the
// password sign-in's reply ("SID", "LSID", "Auth"), the sharing services'
// API keys and OAuth 1.0a secrets. Case-insensitive, except
// the edit token's one-letter name.
const QString SecretFieldPattern
    = QStringLiteral("(?:(?i:access_token|refresh_token|id_token|client_secret|clientsecret|"
                     "client-secret|password|passwd|token|assertion|sid|lsid|auth|apikey|api_key|"
                     "key|oauth_token_secret|oauth_verifier|oauth_signature)|T)");
// The authorisation code is a secret only as a form, query or JSON field:
// "code" alone is also every error's "Code=" and far too common a word.
const QString CodeFieldName = QStringLiteral("code");
const QString SensitiveFieldPattern
    = QStringLiteral("(?:%1|%2)").arg(SecretFieldPattern, CodeFieldName);

// Header lines that carry credentials, whatever scheme they use.
const QString SensitiveHeaderPattern
    = QStringLiteral("(?i:(?:proxy-)?authorization|cookie2?|set-cookie2?)");

// What may stand before a field's name: the start of the text, a
// separator of forms, queries, fragments, paths or key=value lists, or such
// a separator percent-encoded ("%26", "%3F", "%23", "%2F", "%3A").
const QString FieldSeparator
    = QStringLiteral(R"re(^|[?&;#\s"'(\[{,:/]|%(?:26|3[fFaA]|23|2[fF]))re");

// The names with "_" and "-" also in their percent-encoded forms; the hex
// digits may be in either case.
QString encodedNames(QString names)
{
    names.replace(QLatin1String("_"), QLatin1String("(?:_|%5[fF])"));
    names.replace(QLatin1String("client-secret"), QLatin1String("client(?:-|%2[dD])secret"));
    return names;
}

struct Rule
{
    QRegularExpression pattern;
    QString replacement;
};

// The tables here and below are never destroyed: threads still logging
// while the process exits must not find them gone.
//
// Each rule is one pass over the text. Every repetition is possessive or
// stops at a character the next part cannot match, so no rule backtracks
// over what it has read: the cost stays linear in the length of the text.
const std::vector<Rule> &rules()
{
    const QString redacted = QLatin1String(RedactedText);
    // A JSON field (or a script's object literal) in either quote. The value
    // runs to its closing quote or to the end of the text, so that a log line
    // cut short still hides it.
    const auto jsonField = [](const QString &names, QChar quote) {
        return QRegularExpression(
            QStringLiteral(R"re((["'])(%1)\1(\s*+:\s*+)%2(?:[^%2\\]++|\\.)*+(?:%2|\\?$))re")
                .arg(names, QString(quote)));
    };
    // A "name: value" line, the value running to the line's end.
    const auto wholeLine = [](const QString &names) {
        return QRegularExpression(
            QStringLiteral(R"re((?m)^([ \t]*+%1[ \t]*+:[ \t]*+)[^\r\n]++)re").arg(names));
    };
    const auto jsonRedacted
        = [&](QChar quote) { return QStringLiteral("\\1\\2\\1\\3") + quote + redacted + quote; };
    static const auto *table = new std::vector<Rule> {
        // A whole header line.
        { wholeLine(SensitiveHeaderPattern), QStringLiteral("\\1") + redacted },
        // The whole credential up to the next space, quote or separator, not
        // only the characters a bearer token is supposed to be made of.
        { QRegularExpression(QStringLiteral(R"re((?i)\b(bearer[ \t]++)[^\s"',;]++)re")),
          QStringLiteral("\\1") + redacted },
        { QRegularExpression(QStringLiteral(R"re((?i)\b(googlelogin[ \t]++auth=)[^\s"',;&]++)re")),
          QStringLiteral("\\1") + redacted },
        { jsonField(SensitiveFieldPattern, QLatin1Char('"')), jsonRedacted(QLatin1Char('"')) },
        { jsonField(SensitiveFieldPattern, QLatin1Char('\'')), jsonRedacted(QLatin1Char('\'')) },
        // A number, true or null where a JSON string would stand. Objects and
        // arrays are left to the rules for their own fields.
        { QRegularExpression(
              QStringLiteral(R"re((["'])(%1)\1(\s*+:\s*+)[^"'{\[\s,}\]][^\s,}\]]*+)re")
                  .arg(SecretFieldPattern)),
          QStringLiteral("\\1\\2\\1\\3") + redacted },
        // A property list's <key>...</key><string>...</string> pair.
        { QRegularExpression(QStringLiteral(R"re((<key>\s*+%1\s*+</key>\s*+<string>)[^<]++)re")
                                 .arg(SensitiveFieldPattern)),
          QStringLiteral("\\1") + redacted },
        // A secret as a "name: value" line.
        { wholeLine(SecretFieldPattern), QStringLiteral("\\1") + redacted },
        // The edit token as a line of its own may hold anything up to the
        // line's end.
        { QRegularExpression(QStringLiteral(R"re((?m)^(T=)[^\r\n]++)re")),
          QStringLiteral("\\1") + redacted },
        // Fields of forms, queries, fragments, paths and key=value lines; an
        // empty value has nothing to hide. A name may come percent-encoded
        // after an encoded separator, as in a URL carried inside a query.
        { QRegularExpression(QStringLiteral("(") + FieldSeparator + QStringLiteral(")(")
                             + encodedNames(SecretFieldPattern)
                             + QStringLiteral(R"re(=)[^&#\s"']++)re")),
          QStringLiteral("\\1\\2") + redacted },
        // With the "=" itself encoded the value is encoded as well, and ends
        // at an encoded "&" or "#".
        { QRegularExpression(QStringLiteral("(") + FieldSeparator + QStringLiteral(")(")
                             + encodedNames(SecretFieldPattern)
                             + QStringLiteral(R"re(%3[dD])(?:[^&#\s"'%]++|%(?!2[36]))++)re")),
          QStringLiteral("\\1\\2") + redacted },
        { QRegularExpression(QStringLiteral(R"re((^|[?&#])(%1=)[^&#\s"']++)re").arg(CodeFieldName)),
          QStringLiteral("\\1\\2") + redacted },
    };
    return *table;
}

QString withoutLoneSurrogates(const QString &text)
{
    QString result = text;
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}
} // namespace

bool isSensitiveFieldName(const QString &name)
{
    static const auto *pattern
        = new QRegularExpression(QRegularExpression::anchoredPattern(SensitiveFieldPattern));
    return pattern->match(name).hasMatch();
}

bool isSensitiveHeaderName(const QString &name)
{
    static const auto *pattern
        = new QRegularExpression(QRegularExpression::anchoredPattern(SensitiveHeaderPattern));
    return pattern->match(name.trimmed()).hasMatch();
}

QString redactForLog(const QString &text)
{
    // The pattern engine refuses text with an unpaired surrogate (a reply's
    // "\ud800", say) and would then hide nothing at all.
    QString result = text.isValidUtf16() ? text : withoutLoneSurrogates(text);
    for (const Rule &rule : rules())
        result.replace(rule.pattern, rule.replacement);
    return result;
}

QString redactForLog(const QByteArray &utf8)
{
    return redactForLog(QString::fromUtf8(utf8));
}

QString redactUrlForLog(const QUrl &url)
{
    return redactForLog(url.toString(QUrl::RemovePassword));
}

QString redactFormBodyForLog(const QByteArray &body)
{
    return redactForLog(body);
}

QString redactHeaderValueForLog(const QString &name, const QString &value)
{
    return isSensitiveHeaderName(name) ? QString::fromLatin1(RedactedText) : redactForLog(value);
}

QMap<QString, QString> redactHeadersForLog(const QMap<QString, QString> &headers)
{
    QMap<QString, QString> result;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        result.insert(it.key(), redactHeaderValueForLog(it.key(), it.value()));
    return result;
}

QVariant redactValueForLog(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // An error's numeric "code" is no authorisation code.
            const bool numericCode
                = it.key() == CodeFieldName && it.value().typeId() != QMetaType::QString;
            if ((isSensitiveFieldName(it.key()) && !numericCode) || isSensitiveHeaderName(it.key()))
                it.value() = QString::fromLatin1(RedactedText);
            else
                it.value() = redactValueForLog(it.value());
        }
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = redactValueForLog(item);
        return list;
    }
    case QMetaType::QString:
        return redactForLog(value.toString());
    case QMetaType::QByteArray:
        return redactForLog(value.toByteArray());
    case QMetaType::QUrl:
        return redactUrlForLog(value.toUrl());
    default:
        return value;
    }
}

} // namespace tavik
