#pragma once

#include "platform/Archivable.h"
#include "platform/ArchivableRegistry.h"

#include <QByteArray>
#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace tavik {

// Reads archives written by KeyedArchiver. Archives come from files and the
// clipboard, so every byte is untrusted: a record is built only when its class
// is registered and allowed for the call, wrong-kind values and malformed,
// truncated or foreign data give nothing, nesting is bounded, and no exception
// leaves the static entry points.
//
// Any failure anywhere in the graph fails the whole decode: a half-read record
// is never handed out.
class KeyedUnarchiver
{
public:
    // The root record, or null. `allowedClasses` limits every record of the
    // graph (nested ones included) to these class names.
    static ArchivablePtr
    unarchiveObjectWithData(const QByteArray &data, const QStringList &allowedClasses,
                            const ArchivableRegistry &registry = ArchivableRegistry::instance());
    template<class T>
    static std::shared_ptr<T>
    unarchiveObjectOfClass(const QByteArray &data, const QStringList &allowedClasses,
                           const ArchivableRegistry &registry = ArchivableRegistry::instance())
    {
        return std::dynamic_pointer_cast<T>(
            unarchiveObjectWithData(data, allowedClasses, registry));
    }

    // Any root: a plain value, or a tree of maps (QVariantMap) and lists
    // (QVariantList) whose leaves may be records (as ArchivablePtr). Integers
    // come back as qint64, dates in UTC, null as an invalid QVariant.
    static std::optional<QVariant>
    unarchiveVariantWithData(const QByteArray &data, const QStringList &allowedClasses = {},
                             const ArchivableRegistry &registry = ArchivableRegistry::instance());

    // A root list whose elements are all records of type T (or null).
    template<class T>
    static std::optional<QList<std::shared_ptr<T>>>
    unarchiveObjectListWithData(const QByteArray &data, const QStringList &allowedClasses,
                                const ArchivableRegistry &registry = ArchivableRegistry::instance())
    {
        const std::optional<QVariant> root
            = unarchiveVariantWithData(data, allowedClasses, registry);
        if (!root || root->typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QList<std::shared_ptr<T>> objects;
        for (const QVariant &element : root->toList()) {
            std::shared_ptr<T> object;
            if (element.isValid()) {
                object = std::dynamic_pointer_cast<T>(element.value<ArchivablePtr>());
                if (!object)
                    return std::nullopt;
            }
            objects.append(std::move(object));
        }
        return objects;
    }

    // The decode... operations answer the empty value for a missing key and
    // for null. A value of the wrong kind also answers the empty value and
    // fails the whole decode.
    bool containsValueForKey(const QString &key) const;
    QString decodeString(const QString &key);
    bool decodeBool(const QString &key);
    qint32 decodeInt32(const QString &key);
    qint64 decodeInt64(const QString &key);
    double decodeDouble(const QString &key);
    QDateTime decodeDate(const QString &key);
    QByteArray decodeData(const QString &key);
    QStringList decodeStringList(const QString &key);
    QMap<QString, QString> decodeStringMap(const QString &key);
    QVariant decodeVariant(const QString &key);

    // The one-argument forms allow the classes of the call; the others allow
    // only those of `classes` among them.
    ArchivablePtr decodeObject(const QString &key);
    ArchivablePtr decodeObject(const QString &key, const QStringList &classes);
    QList<ArchivablePtr> decodeObjectList(const QString &key);
    QList<ArchivablePtr> decodeObjectList(const QString &key, const QStringList &classes);
    QMap<QString, ArchivablePtr> decodeObjectMap(const QString &key);
    QMap<QString, ArchivablePtr> decodeObjectMap(const QString &key, const QStringList &classes);

    // A record of type T; a record of another type fails the decode.
    template<class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key, const QStringList &classes)
    {
        return castOrFail<T>(decodeObject(key, classes));
    }
    template<class T>
    QList<std::shared_ptr<T>> decodeObjectListOfClass(const QString &key,
                                                      const QStringList &classes)
    {
        QList<std::shared_ptr<T>> objects;
        for (const ArchivablePtr &object : decodeObjectList(key, classes))
            objects.append(castOrFail<T>(object));
        return m_failed ? QList<std::shared_ptr<T>>() : objects;
    }

    bool hasFailed() const { return m_failed; }

private:
    KeyedUnarchiver(const QStringList &allowedClasses, const ArchivableRegistry &registry);

    static std::optional<QCborValue> parse(const QByteArray &data);

    template<class T> std::shared_ptr<T> castOrFail(const ArchivablePtr &object)
    {
        std::shared_ptr<T> cast = std::dynamic_pointer_cast<T>(object);
        if (object && !cast)
            m_failed = true;
        return cast;
    }

    QCborValue field(const QString &key) const;
    void fail();
    template<class T> T failed()
    {
        fail();
        return T();
    }
    bool enter();
    void leave() { --m_depth; }
    bool isAllowed(const QString &className, const QSet<QString> *restriction) const;
    ArchivablePtr objectValue(const QCborValue &value, const QSet<QString> *restriction);
    QList<ArchivablePtr> objectList(const QString &key, const QSet<QString> *restriction);
    QMap<QString, ArchivablePtr> objectMap(const QString &key, const QSet<QString> *restriction);
    QVariant variantValue(const QCborValue &value);

    const ArchivableRegistry &m_registry;
    const QSet<QString> m_allowed;
    const QCborMap *m_fields = nullptr;
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace tavik
