#pragma once

#include "platform/Archivable.h"

#include <QByteArray>
#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>

namespace tavik {

// Writes records by field name into the program's keyed-archive format
// (KeyedArchiverFormat.h). Records call the encode... operations from their
// encodeWithCoder(); callers use the static archivedDataWithRootObject().
class KeyedArchiver
{
public:
    // The archive, or an empty array when the graph cannot be written (a value
    // type with no archived form, nesting past the limit, a cycle).
    static QByteArray archivedDataWithRootObject(const ArchivablePtr &root);
    // A tree of maps, lists and plain values whose leaves may be records
    // (QVariant::fromValue(ArchivablePtr)); a plain string root is allowed.
    static QByteArray archivedDataWithRootObject(const QVariant &root);
    template<class T>
    static QByteArray archivedDataWithRootObject(const QList<std::shared_ptr<T>> &roots)
    {
        QVariantList list;
        list.reserve(roots.size());
        for (const auto &object : roots)
            list.append(QVariant::fromValue(ArchivablePtr(object)));
        return archivedDataWithRootObject(QVariant(list));
    }

    // A null string is stored as null and decodes as a null string again;
    // an empty one stays empty.
    void encodeString(const QString &key, const QString &value);
    void encodeBool(const QString &key, bool value);
    void encodeInt32(const QString &key, qint32 value);
    void encodeInt64(const QString &key, qint64 value);
    void encodeDouble(const QString &key, double value);
    // Stored as the same instant in UTC; an invalid date is stored as null.
    void encodeDate(const QString &key, const QDateTime &value);
    void encodeData(const QString &key, const QByteArray &value);
    void encodeStringList(const QString &key, const QStringList &value);
    void encodeStringMap(const QString &key, const QMap<QString, QString> &value);
    // Maps (text keys), lists, strings, integers, doubles, bools, null,
    // dates, data and records.
    void encodeVariant(const QString &key, const QVariant &value);
    // A null record is stored as null.
    void encodeObject(const QString &key, const ArchivablePtr &value);
    void encodeObjectList(const QString &key, const QList<ArchivablePtr> &value);
    template<class T>
    void encodeObjectList(const QString &key, const QList<std::shared_ptr<T>> &value)
    {
        encodeObjectList(key, QList<ArchivablePtr>(value.cbegin(), value.cend()));
    }
    void encodeObjectMap(const QString &key, const QMap<QString, ArchivablePtr> &value);

    // Whether something could not be written; the archive is then discarded.
    bool hasFailed() const { return m_failed; }

private:
    KeyedArchiver() = default;

    static QByteArray finish(const KeyedArchiver &archiver, const QCborValue &root);
    void setField(const QString &key, QCborValue value);
    QCborValue objectValue(const ArchivablePtr &object);
    QCborValue variantValue(const QVariant &value);
    bool enter();
    void leave() { --m_depth; }

    QCborMap *m_fields = nullptr;
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace tavik
