#include "app/core/TavikScriptCommand.h"

namespace tavik {

namespace {

// Reads the parameter as a text scanner does: blanks are skipped before
// every token, and literals match without regard to case.
class Scanner
{
public:
    explicit Scanner(const QString &text)
        : m_text(text)
    { }

    QString scanUpTo(QChar stop)
    {
        skipBlanks();
        const qsizetype end = m_text.indexOf(stop, m_pos);
        const qsizetype to = end < 0 ? m_text.size() : end;
        const QString token = m_text.mid(m_pos, to - m_pos);
        m_pos = to;
        return token;
    }

    bool scan(QLatin1StringView literal)
    {
        skipBlanks();
        if (!QStringView(m_text).mid(m_pos).startsWith(literal, Qt::CaseInsensitive))
            return false;
        m_pos += literal.size();
        return true;
    }

    QString rest()
    {
        skipBlanks();
        return m_text.mid(m_pos);
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

QString TavikScriptCommand::addressForParameter(const QString &parameter)
{
    Scanner scanner(parameter);
    const QString scheme = scanner.scanUpTo(QLatin1Char(':'));
    if (!scanner.scan(QLatin1StringView(":")) || scheme != QLatin1String("feed"))
        return {};
    scanner.scan(QLatin1StringView("//"));
    QString protocol;
    if (scanner.scan(QLatin1StringView("http:")))
        protocol = QStringLiteral("http:");
    if (scanner.scan(QLatin1StringView("https:")))
        protocol = QStringLiteral("https:");
    scanner.scan(QLatin1StringView("//"));
    const QString rest = scanner.rest();
    if (rest.isEmpty())
        return {};
    // The protocol is written in lower case whatever the parameter said, so
    // that one site is not subscribed twice under two spellings.
    if (protocol.isEmpty())
        protocol = QStringLiteral("http:");
    return protocol + QStringLiteral("//") + rest;
}

} // namespace tavik
