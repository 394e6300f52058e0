#pragma once

#include <QStringList>
#include <memory>
#include <mutex>

namespace tavik {

// An article's labels. Held by shared pointer because an Article and its
// copies share one list (adding a label through one shows in the others) and
// a caller that hands a list over keeps changing the article's. Guarded, as
// the sharing articles may sit on different threads.
class ArticleLabels
{
public:
    explicit ArticleLabels(QStringList labels = {});

    // A snapshot; later changes do not show in it.
    QStringList toList() const;
    void assign(QStringList labels);

    void append(const QString &label);
    qsizetype removeAll(const QString &label);
    void clear();
    bool contains(const QString &label) const;
    qsizetype count() const;
    bool isEmpty() const { return count() == 0; }

private:
    mutable std::mutex m_mutex;
    QStringList m_labels;
};

using ArticleLabelsPtr = std::shared_ptr<ArticleLabels>;

} // namespace tavik
