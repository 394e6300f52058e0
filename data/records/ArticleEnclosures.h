#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <mutex>

namespace tavik {

// An article's enclosures: file name to URL. Shared between an Article and its
// copies exactly like ArticleLabels, and guarded for the same reason.
class ArticleEnclosures
{
public:
    explicit ArticleEnclosures(QMap<QString, QString> enclosures = {});

    // A snapshot; later changes do not show in it.
    QMap<QString, QString> toMap() const;
    void assign(QMap<QString, QString> enclosures);

    void insert(const QString &name, const QString &url);
    bool remove(const QString &name);
    void clear();
    // "" for a name that is not there.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    qsizetype count() const;
    bool isEmpty() const { return count() == 0; }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_enclosures;
};

using ArticleEnclosuresPtr = std::shared_ptr<ArticleEnclosures>;

} // namespace tavik
