/*
 * Wraps a name-to-URL map behind one mutex, so every read and write, including the copy that
 * toMap() returns, happens under the lock. Through ArticleEnclosuresPtr, one instance can be
 * shared by several owners.
 */
#include "data/records/ArticleEnclosures.h"

namespace tavik {

ArticleEnclosures::ArticleEnclosures(QMap<QString, QString> enclosures)
    : m_enclosures(std::move(enclosures))
{ }

QMap<QString, QString> ArticleEnclosures::toMap() const
{
    std::lock_guard lock(m_mutex);
    return m_enclosures;
}

void ArticleEnclosures::assign(QMap<QString, QString> enclosures)
{
    std::lock_guard lock(m_mutex);
    m_enclosures = std::move(enclosures);
}

void ArticleEnclosures::insert(const QString &name, const QString &url)
{
    std::lock_guard lock(m_mutex);
    m_enclosures.insert(name, url);
}

bool ArticleEnclosures::remove(const QString &name)
{
    std::lock_guard lock(m_mutex);
    // QMap::remove answers how many entries went, and keys are unique, so this is true only when
    // the name was present.
    return m_enclosures.remove(name) > 0;
}

void ArticleEnclosures::clear()
{
    std::lock_guard lock(m_mutex);
    m_enclosures.clear();
}

QString ArticleEnclosures::value(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_enclosures.value(name);
}

bool ArticleEnclosures::contains(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_enclosures.contains(name);
}

qsizetype ArticleEnclosures::count() const
{
    std::lock_guard lock(m_mutex);
    return m_enclosures.size();
}

} // namespace tavik
