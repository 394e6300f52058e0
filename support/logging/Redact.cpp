#include "support/logging/Redact.h"

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

namespace tavik {

namespace {
// Case-insensitive, except the edit token's one-letter name.
const QString SensitiveFieldPattern
    = QStringLiteral("(?:(?i:access_token|refresh_token|id_token|client_secret|password|passwd|"
                     "code|apikey|api_key|key|"
                     "oauth_token_secret|oauth_verifier|oauth_signature)|T)");

struct Rule
{
    QRegularExpression pattern;
    QString replacement;
};

// The tables here and below are never destroyed: threads still logging
// while the process exits must not find them gone.
const std::vector<Rule> &rules()
{
    const QString redacted = QLatin1String(RedactedText);
    static const auto *table = new std::vector<Rule> {
        // A whole header line, whatever scheme it carries.
        { QRegularExpression(
              QStringLiteral(R"re((?im)^([ \t]*(?:proxy-)?authorization[ \t]*:[ \t]*)[^\r\n]*)re")),
          QStringLiteral("\\1") + redacted },
        { QRegularExpression(QStringLiteral(R"re((?i)\b(bearer[ \t]+)[A-Za-z0-9\-._~+/]+=*)re")),
          QStringLiteral("\\1") + redacted },
        { QRegularExpression(QStringLiteral(R"re((?i)\b(googlelogin[ \t]+auth=)[^\s"',;&]+)re")),
          QStringLiteral("\\1") + redacted },
        { QRegularExpression(
              QStringLiteral(R"re(("%1"\s*:\s*)"(?:[^"\\]|\\.)*")re").arg(SensitiveFieldPattern)),
          QStringLiteral("\\1\"") + redacted + QStringLiteral("\"") },
        { QRegularExpression(QStringLiteral(R"re((^|[?&;#\s"'(\[{,])(%1=)[^&#\s"']*)re")
                                 .arg(SensitiveFieldPattern)),
          QStringLiteral("\\1\\2") + redacted },
    };
    return *table;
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
    const QString trimmed = name.trimmed();
    return trimmed.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0;
}

QString redactForLog(const QString &text)
{
    QString result = text;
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
            if (isSensitiveFieldName(it.key()) || isSensitiveHeaderName(it.key()))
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
