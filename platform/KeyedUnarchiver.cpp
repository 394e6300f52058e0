/*
 * Checks the archive header, parses exactly one CBOR item, then walks it. objectValue() checks a
 * record's tag, shape and class, creates the record through the registry, and points m_fields at
 * its field map while initWithCoder() runs. The decode... calls therefore read that record's
 * fields. A wrong-kind value, a refused class or too deep a nesting sets the flag m_failed, which
 * stays set. The static entry points check that flag last and return null or nullopt, and they
 * catch any exception a record throws.
 */
#include "platform/KeyedUnarchiver.h"

#include "platform/KeyedArchiverFormat.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <limits>
#include <utility>

namespace tavik {

namespace {

// QCborValue answers a null string for "", which would read back as nil.
QString textOf(const QCborValue &value)
{
    // A genuine null string was archived as CBOR null, not as text, so turning a null result into
    // "" here cannot confuse the two.
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// The allowed class names are turned into a set once, because every record in the graph is looked
// up in it.
KeyedUnarchiver::KeyedUnarchiver(const QStringList &allowedClasses,
                                 const ArchivableRegistry &registry)
    : m_registry(registry)
    , m_allowed(allowedClasses.cbegin(), allowedClasses.cend())
{ }

std::optional<QCborValue> KeyedUnarchiver::parse(const QByteArray &data)
{
    // A 4-byte "TVKA" fails the size check. "TVKA" followed by version byte 2 fails the last test.
    if (data.size() < KeyedArchiverFormat::HeaderSize
        || !data.startsWith(KeyedArchiverFormat::magic())
        || data.at(KeyedArchiverFormat::HeaderSize - 1) != KeyedArchiverFormat::Version)
        return std::nullopt;

    const QByteArray payload = data.mid(KeyedArchiverFormat::HeaderSize);
    QCborStreamReader reader(payload);
    // fromCbor() reads only the first item, so comparing the reader's offset with the payload size
    // catches any bytes after it.
    QCborValue root = QCborValue::fromCbor(reader);
    // Trailing bytes mean the file is not one of ours (or was spliced).
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != payload.size())
        return std::nullopt;
    return root;
}

ArchivablePtr KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data,
                                                       const QStringList &allowedClasses,
                                                       const ArchivableRegistry &registry)
{
    try {
        const std::optional<QCborValue> root = parse(data);
        if (!root)
            return nullptr;
        KeyedUnarchiver unarchiver(allowedClasses, registry);
        // The root record gets no per-call restriction: only allowedClasses and the registry
        // apply. A root stored as CBOR null also gives null here, just as a failure does.
        ArchivablePtr object = unarchiver.objectValue(*root, nullptr);
        // A record that was returned is still discarded if anything deeper in the graph failed.
        return unarchiver.m_failed ? nullptr : object;
    } catch (...) {
        // A record's initWithCoder() may throw on data it dislikes; that is
        // one more undecodable archive, not the caller's problem.
        return nullptr;
    }
}

std::optional<QVariant>
KeyedUnarchiver::unarchiveVariantWithData(const QByteArray &data, const QStringList &allowedClasses,
                                          const ArchivableRegistry &registry)
{
    try {
        const std::optional<QCborValue> root = parse(data);
        if (!root)
            return std::nullopt;
        KeyedUnarchiver unarchiver(allowedClasses, registry);
        // A CBOR null root gives an engaged optional holding an invalid QVariant. This keeps it
        // distinct from a failed decode, which gives nullopt.
        QVariant value = unarchiver.variantValue(*root);
        if (unarchiver.m_failed)
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

QCborValue KeyedUnarchiver::field(const QString &key) const
{
    // An absent field map, or a key that is not in it, answers an undefined value. The decode...
    // methods treat undefined as a missing key and return the empty value without failing.
    return m_fields ? m_fields->value(key) : QCborValue();
}

void KeyedUnarchiver::fail()
{
    m_failed = true;
}

bool KeyedUnarchiver::enter()
{
    // Unlike the archiver, the depth is restored here on refusal, so every enter() stays paired
    // with a leave().
    if (m_failed || ++m_depth > KeyedArchiverFormat::MaximumDepth) {
        --m_depth;
        fail();
        return false;
    }
    return true;
}

bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    // A key that is stored as null still counts as present.
    return !field(key).isUndefined();
}

QString KeyedUnarchiver::decodeString(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isString())
        return textOf(value);
    // A missing key and a null both answer a null QString without failing, so a null string
    // survives the round trip.
    if (!value.isUndefined() && !value.isNull())
        fail();
    return {};
}

bool KeyedUnarchiver::decodeBool(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isBool())
        return value.toBool();
    // Only a missing key answers false quietly. A null, or a value of any other kind, fails the
    // decode.
    if (!value.isUndefined())
        fail();
    return false;
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isInteger()) {
        const qint64 number = value.toInteger();
        // 2147483648 is a CBOR integer but lies above the qint32 range, so it falls through and
        // fails the decode.
        if (number >= std::numeric_limits<qint32>::min()
            && number <= std::numeric_limits<qint32>::max())
            return qint32(number);
    }
    if (!value.isUndefined())
        fail();
    return 0;
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isInteger())
        return value.toInteger();
    if (!value.isUndefined())
        fail();
    return 0;
}

double KeyedUnarchiver::decodeDouble(const QString &key)
{
    const QCborValue value = field(key);
    // Integers are also accepted here: a stored 3 reads back as 3.0.
    if (value.isDouble() || value.isInteger())
        return value.toDouble();
    if (!value.isUndefined())
        fail();
    return 0.0;
}

QDateTime KeyedUnarchiver::decodeDate(const QString &key)
{
    const QCborValue value = field(key);
    // Converted to UTC so the result matches what the archiver stored, whatever zone the CBOR text
    // carried.
    if (value.isDateTime())
        return value.toDateTime().toUTC();
    if (!value.isUndefined() && !value.isNull())
        fail();
    return {};
}

QByteArray KeyedUnarchiver::decodeData(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isByteArray())
        return value.toByteArray();
    if (!value.isUndefined() && !value.isNull())
        fail();
    return {};
}

QStringList KeyedUnarchiver::decodeStringList(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isUndefined() || value.isNull())
        return {};
    QStringList strings;
    if (value.isArray()) {
        const QCborArray array = value.toArray();
        for (const QCborValue &element : array) {
            // Stopping at the first non-string leaves the list short. For ["a", 1], one string
            // against two elements fails the decode.
            if (!element.isString())
                break;
            strings.append(textOf(element));
        }
        if (strings.size() == array.size())
            return strings;
    }
    fail();
    return {};
}

QMap<QString, QString> KeyedUnarchiver::decodeStringMap(const QString &key)
{
    const QCborValue value = field(key);
    if (value.isUndefined() || value.isNull())
        return {};
    QMap<QString, QString> strings;
    if (value.isMap()) {
        const QCborMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // A single non-text key or value fails the whole map, so no partial map is returned.
            if (!it.key().isString() || !it.value().isString())
                return failed<QMap<QString, QString>>();
            strings.insert(it.key().toString(), textOf(it.value()));
        }
        return strings;
    }
    fail();
    return {};
}

QVariant KeyedUnarchiver::decodeVariant(const QString &key)
{
    const QCborValue value = field(key);
    // A missing key answers an invalid QVariant without failing. A stored null also ends up
    // invalid, through variantValue().
    return value.isUndefined() ? QVariant() : variantValue(value);
}

ArchivablePtr KeyedUnarchiver::decodeObject(const QString &key)
{
    // A null restriction means only the call's allowed classes and the registry decide.
    return objectValue(field(key), nullptr);
}

ArchivablePtr KeyedUnarchiver::decodeObject(const QString &key, const QStringList &classes)
{
    // isAllowed() intersects this set with m_allowed, so classes listed here can narrow the call's
    // list but never widen it.
    const QSet<QString> restriction(classes.cbegin(), classes.cend());
    return objectValue(field(key), &restriction);
}

QList<ArchivablePtr> KeyedUnarchiver::decodeObjectList(const QString &key)
{
    return objectList(key, nullptr);
}

QList<ArchivablePtr> KeyedUnarchiver::decodeObjectList(const QString &key,
                                                       const QStringList &classes)
{
    const QSet<QString> restriction(classes.cbegin(), classes.cend());
    return objectList(key, &restriction);
}

QMap<QString, ArchivablePtr> KeyedUnarchiver::decodeObjectMap(const QString &key)
{
    return objectMap(key, nullptr);
}

QMap<QString, ArchivablePtr> KeyedUnarchiver::decodeObjectMap(const QString &key,
                                                              const QStringList &classes)
{
    const QSet<QString> restriction(classes.cbegin(), classes.cend());
    return objectMap(key, &restriction);
}

bool KeyedUnarchiver::isAllowed(const QString &className, const QSet<QString> *restriction) const
{
    // All three conditions must hold. A class listed in `classes` but missing from the call's
    // allowedClasses is refused, and so is an allowed class that is not registered.
    return m_allowed.contains(className) && (!restriction || restriction->contains(className))
        && m_registry.isRegistered(className);
}

ArchivablePtr KeyedUnarchiver::objectValue(const QCborValue &value,
                                           const QSet<QString> *restriction)
{
    if (value.isUndefined() || value.isNull())
        return nullptr;
    // Any non-null value that is not tagged 27 fails here, including a bare map or a plain string.
    if (!value.isTag() || value.tag() != QCborTag(KeyedArchiverFormat::ObjectTag))
        return failed<ArchivablePtr>();
    const QCborValue body = value.taggedValue();
    const QCborArray parts = body.toArray();
    // toArray() on a non-array answers an empty array, so the isArray() test is what rejects a
    // wrong body, while size and kind checks reject a wrong shape.
    if (!body.isArray() || parts.size() != 2 || !parts.at(0).isString() || !parts.at(1).isMap())
        return failed<ArchivablePtr>();
    const QString className = parts.at(0).toString();
    // The class is checked before enter(), so a refused class never changes the depth.
    if (!isAllowed(className, restriction) || !enter())
        return failed<ArchivablePtr>();

    ArchivablePtr object = m_registry.create(className);
    const QCborMap fields = parts.at(1).toMap();
    const QCborMap *outer = std::exchange(m_fields, &fields);
    // A null from create() leaves accepted false, and the record then fails like one whose
    // initWithCoder() refused.
    const bool accepted = object && object->initWithCoder(*this);
    // The outer field map is restored before leave(), so the enclosing record's later decode...
    // calls read their own fields again.
    m_fields = outer;
    leave();
    // m_failed is checked too, because initWithCoder() can return true after one of its nested
    // decodes has already failed.
    if (!accepted || m_failed)
        return failed<ArchivablePtr>();
    return object;
}

QList<ArchivablePtr> KeyedUnarchiver::objectList(const QString &key,
                                                 const QSet<QString> *restriction)
{
    const QCborValue value = field(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray() || !enter())
        return failed<QList<ArchivablePtr>>();
    QList<ArchivablePtr> objects;
    // A null element becomes a null entry. Each record element passes through objectValue(), which
    // adds its own level below the list's.
    for (const QCborValue &element : value.toArray())
        objects.append(objectValue(element, restriction));
    leave();
    return m_failed ? QList<ArchivablePtr>() : objects;
}

QMap<QString, ArchivablePtr> KeyedUnarchiver::objectMap(const QString &key,
                                                        const QSet<QString> *restriction)
{
    const QCborValue value = field(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isMap() || !enter())
        return failed<QMap<QString, ArchivablePtr>>();
    QMap<QString, ArchivablePtr> objects;
    const QCborMap map = value.toMap();
    // The loop stops at the first failure. Either a non-text key or a failed record discards the
    // whole map.
    for (auto it = map.cbegin(); it != map.cend() && !m_failed; ++it) {
        if (!it.key().isString())
            fail();
        else
            objects.insert(it.key().toString(), objectValue(it.value(), restriction));
    }
    leave();
    return m_failed ? QMap<QString, ArchivablePtr>() : objects;
}

QVariant KeyedUnarchiver::variantValue(const QCborValue &value)
{
    // Integers come back as qint64 and text is never a null string. CBOR null becomes an invalid
    // QVariant.
    switch (value.type()) {
    case QCborValue::Null:
        return {};
    case QCborValue::False:
    case QCborValue::True:
        return value.toBool();
    case QCborValue::Integer:
        return value.toInteger();
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return textOf(value);
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::DateTime:
        return value.toDateTime().toUTC();
    // Qt already turns tag-0 dates into DateTime, so tags reaching this case go to objectValue(),
    // which fails any tag other than 27.
    case QCborValue::Tag:
        return QVariant::fromValue(objectValue(value, nullptr));
    case QCborValue::Array: {
        if (!enter())
            return {};
        QVariantList list;
        for (const QCborValue &element : value.toArray())
            list.append(variantValue(element));
        leave();
        return list;
    }
    case QCborValue::Map: {
        if (!enter())
            return {};
        QVariantMap map;
        const QCborMap entries = value.toMap();
        // A non-text key fails the decode, but the remaining entries are still read; the caller
        // then discards the result.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!it.key().isString())
                fail();
            else
                map.insert(it.key().toString(), variantValue(it.value()));
        }
        leave();
        return map;
    }
    // Other CBOR kinds, such as undefined, simple values or Qt's extended types, have no mapping
    // here and fail the decode.
    default:
        fail();
        return {};
    }
}

} // namespace tavik
