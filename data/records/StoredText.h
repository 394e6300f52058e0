#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// A text that may still be the UTF-8 bytes it was read as. An article list
// page holds the bodies of all its articles, of which few are ever shown, so
// their conversion waits until someone reads them. Not thread-safe: the owner
// guards it (an article's texts sit behind the article's lock).
class StoredText
{
public:
    StoredText() = default;
    StoredText(const QString &text)
        : m_text(text)
    { }

    // The bytes of a non-NULL text column; read as QString::fromUtf8 would.
    static StoredText fromUtf8(QByteArray utf8)
    {
        StoredText stored;
        stored.m_utf8 = std::move(utf8);
        stored.m_pending = true;
        return stored;
    }

    // Neither asks for the conversion.
    bool isNull() const { return !m_pending && m_text.isNull(); }
    QByteArray utf8() const { return m_pending ? m_utf8 : m_text.toUtf8(); }

    const QString &text()
    {
        if (m_pending) {
            m_text = QString::fromUtf8(m_utf8.constData(), m_utf8.size());
            m_utf8 = QByteArray();
            m_pending = false;
        }
        return m_text;
    }

private:
    QString m_text;
    QByteArray m_utf8;
    bool m_pending = false;
};

} // namespace tavik
