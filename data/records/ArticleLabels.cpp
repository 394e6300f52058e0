/*
 * Keeps a label list behind one mutex: each method holds the lock for the whole call, and toList()
 * hands back a copy that callers read without the lock.
 */
#include "data/records/ArticleLabels.h"

namespace tavik {

ArticleLabels::ArticleLabels(QStringList labels)
    : m_labels(std::move(labels))
{ }

QStringList ArticleLabels::toList() const
{
    std::lock_guard lock(m_mutex);
    return m_labels;
}

void ArticleLabels::assign(QStringList labels)
{
    std::lock_guard lock(m_mutex);
    m_labels = std::move(labels);
}

void ArticleLabels::append(const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_labels.append(label);
}

qsizetype ArticleLabels::removeAll(const QString &label)
{
    std::lock_guard lock(m_mutex);
    // Drops every occurrence, duplicates included, and answers how many went; 0 when the label was
    // absent.
    return m_labels.removeAll(label);
}

void ArticleLabels::clear()
{
    std::lock_guard lock(m_mutex);
    m_labels.clear();
}

bool ArticleLabels::contains(const QString &label) const
{
    std::lock_guard lock(m_mutex);
    return m_labels.contains(label);
}

qsizetype ArticleLabels::count() const
{
    std::lock_guard lock(m_mutex);
    return m_labels.size();
}

} // namespace tavik
