/*
 * Turns a record graph or a variant tree into CBOR values and prefixes the archive header. Every
 * call builds a fresh private archiver. While a record's encodeWithCoder() runs, m_fields points
 * at that record's own field map, so the encode... calls land there. enter() and leave() count the
 * nesting of records, lists and maps against MaximumDepth. Any value with no archived form, or
 * nesting past the limit, sets m_failed, which stays set; enter() then refuses all deeper work,
 * and finish() gives an empty array.
 */
#include "platform/KeyedArchiver.h"

#include "platform/KeyedArchiverFormat.h"
#include "platform/VariantKinds.h"

#include <QCborArray>
#include <optional>
#include <utility>

namespace tavik {

namespace {

// An invalid date becomes null, which decodeDate() reads back as an invalid date without failing.
QCborValue dateValue(const QDateTime &date)
{
    return date.isValid() ? QCborValue(date.toUTC()) : QCborValue(nullptr);
}

QCborArray stringArray(const QStringList &strings)
{
    QCborArray array;
    for (const QString &string : strings)
        array.append(string);
    return array;
}

} // namespace

QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchivablePtr &root)
{
    KeyedArchiver archiver;
    const QCborValue value = archiver.objectValue(root);
    return finish(archiver, value);
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant &root)
{
    KeyedArchiver archiver;
    const QCborValue value = archiver.variantValue(root);
    return finish(archiver, value);
}

// The layout is "TVKA", the version byte, then the root's CBOR. A failure anywhere in the graph
// discards the whole archive rather than writing part of it.
QByteArray KeyedArchiver::finish(const KeyedArchiver &archiver, const QCborValue &root)
{
    if (archiver.m_failed)
        return {};
    QByteArray data = KeyedArchiverFormat::magic();
    data.append(KeyedArchiverFormat::Version);
    data.append(root.toCbor());
    return data;
}

void KeyedArchiver::setField(const QString &key, QCborValue value)
{
    // Only reachable from inside encodeWithCoder(), where m_fields is set; a
    // record's coder is never handed out otherwise.
    if (m_fields)
        m_fields->insert(key, std::move(value));
    else
        m_failed = true;
}

void KeyedArchiver::encodeString(const QString &key, const QString &value)
{
    setField(key, value.isNull() ? QCborValue(nullptr) : QCborValue(value));
}

void KeyedArchiver::encodeBool(const QString &key, bool value)
{
    setField(key, QCborValue(value));
}

void KeyedArchiver::encodeInt32(const QString &key, qint32 value)
{
    // Widened because CBOR integers are 64-bit; decodeInt32() range-checks on the way back.
    setField(key, QCborValue(qint64(value)));
}

void KeyedArchiver::encodeInt64(const QString &key, qint64 value)
{
    setField(key, QCborValue(value));
}

void KeyedArchiver::encodeDouble(const QString &key, double value)
{
    setField(key, QCborValue(value));
}

void KeyedArchiver::encodeDate(const QString &key, const QDateTime &value)
{
    setField(key, dateValue(value));
}

void KeyedArchiver::encodeData(const QString &key, const QByteArray &value)
{
    setField(key, QCborValue(value));
}

void KeyedArchiver::encodeStringList(const QString &key, const QStringList &value)
{
    setField(key, stringArray(value));
}

void KeyedArchiver::encodeStringMap(const QString &key, const QMap<QString, QString> &value)
{
    QCborMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), it.value());
    setField(key, map);
}

void KeyedArchiver::encodeVariant(const QString &key, const QVariant &value)
{
    setField(key, variantValue(value));
}

void KeyedArchiver::encodeObject(const QString &key, const ArchivablePtr &value)
{
    setField(key, objectValue(value));
}

void KeyedArchiver::encodeObjectList(const QString &key, const QList<ArchivablePtr> &value)
{
    // The list counts as one nesting level of its own, and every record in it adds another. On
    // refusal no field is written, and m_failed is already set.
    if (!enter())
        return;
    QCborArray array;
    for (const ArchivablePtr &object : value)
        array.append(objectValue(object));
    leave();
    setField(key, array);
}

void KeyedArchiver::encodeObjectMap(const QString &key, const QMap<QString, ArchivablePtr> &value)
{
    if (!enter())
        return;
    QCborMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), objectValue(it.value()));
    leave();
    setField(key, map);
}

bool KeyedArchiver::enter()
{
    // Once m_failed is set, every later enter() refuses, so nested encoding stops early.
    if (m_failed || ++m_depth > KeyedArchiverFormat::MaximumDepth) {
        m_failed = true;
        return false;
    }
    return true;
}

QCborValue KeyedArchiver::objectValue(const ArchivablePtr &object)
{
    if (!object)
        return QCborValue(nullptr);
    if (!enter())
        return {};
    QCborMap fields;
    // Swapping in a local map sends the record's fields to it. Restoring the outer map afterwards
    // lets the enclosing record keep writing its remaining fields into its own map.
    QCborMap *outer = std::exchange(m_fields, &fields);
    object->encodeWithCoder(*this);
    m_fields = outer;
    leave();
    // The tag and the two-element [className, fields] shape are exactly what
    // KeyedUnarchiver::objectValue() checks before it builds anything.
    return QCborValue(QCborTag(KeyedArchiverFormat::ObjectTag),
                      QCborArray { object->className(), fields });
}

QCborValue KeyedArchiver::variantValue(const QVariant &value)
{
    // Invalid and null variants are both stored as null, which the unarchiver returns as an
    // invalid QVariant.
    if (!value.isValid() || value.isNull())
        return QCborValue(nullptr);
    // A record wrapped in a QVariant is checked before the number kinds, so it is written as a
    // tagged record.
    if (value.metaType() == QMetaType::fromType<ArchivablePtr>())
        return objectValue(value.value<ArchivablePtr>());

    // All integer types share one path. An integer that has no exact qint64 form fails the whole
    // archive instead of being stored as a different number.
    switch (VariantKinds::numberKind(value.typeId())) {
    case VariantKinds::NumberKind::Integer:
        // An unsigned value above the signed range would not read back as itself.
        if (const std::optional<qint64> number = VariantKinds::exactInteger(value))
            return *number;
        m_failed = true;
        return {};
    case VariantKinds::NumberKind::Real:
        return value.toDouble();
    case VariantKinds::NumberKind::NotANumber:
        break;
    }

    // The remaining kinds that have an archived form. Lists and maps count one nesting level each,
    // like records do.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QDateTime:
        return dateValue(value.toDateTime());
    case QMetaType::QStringList:
        return stringArray(value.toStringList());
    case QMetaType::QVariantList: {
        if (!enter())
            return {};
        QCborArray array;
        for (const QVariant &element : value.toList())
            array.append(variantValue(element));
        leave();
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        if (!enter())
            return {};
        // Through QVariantMap so that a hash is written in a stable key order.
        const QVariantMap entries = value.toMap();
        QCborMap map;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            map.insert(it.key(), variantValue(it.value()));
        leave();
        return map;
    }
    default:
        break;
    }
    // Any other type, for example a QPoint, has no archived form and fails the whole archive.
    m_failed = true;
    return {};
}

} // namespace tavik
