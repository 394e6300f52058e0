/*
 * Keeps preferences in two maps under m_mutex: the user's values, loaded from a JSON file, and
 * registered defaults held only in memory. Each set or remove raises m_generation and then calls
 * changed(), which hands the write to the deferred writer (or writes at once) and posts the change
 * notification. writeIfDirty() takes a snapshot under m_mutex and writes it to disk outside that
 * lock, serialised by m_writeMutex. It records the written generation only after a successful
 * commit. Typed setters store text, and typed readers turn text, booleans and numbers back into
 * the asked-for type.
 */
#include "platform/UserDefaults.h"

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/PrivateSaveFile.h"
#include "platform/StringValues.h"
#include "platform/VariantKinds.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cstdlib>

namespace tavik {

const QString UserDefaults::DidChangeNotification
    = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace {

// Text values are parsed by StringValues in the typed readers; every other type goes through
// numberOf or VariantKinds.
bool isText(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
}

// Non-text values: booleans and numbers as themselves, anything else 0.
double numberOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    return VariantKinds::isNumber(value.typeId()) ? value.toDouble() : 0.0;
}

// The standard defaults, replaceable by tests only. Never destroyed, like
// the defaults themselves, so that exit hooks and late threads find them.
struct StandardDefaults
{
    QMutex mutex;
    // Read without the mutex on the fast path of standardUserDefaults(); the mutex guards only
    // creation and reset.
    std::atomic<UserDefaults *> current { nullptr };
    bool exitHooksInstalled = false; // guarded by mutex
};

StandardDefaults &standardDefaults()
{
    static auto *standard = new StandardDefaults;
    return *standard;
}

} // namespace

// Nothing the user changed may be lost at a normal end: the standard
// defaults are written when the application object goes (while Qt is still
// whole) and again, for a process that ends without one, at exit.
void UserDefaults::finishStandardDefaults()
{
    // A null pointer, because nothing has been created yet or a test has reset it, writes nothing.
    if (UserDefaults *defaults = standardDefaults().current.load())
        defaults->finishDeferredWrites();
}

UserDefaults &UserDefaults::standardUserDefaults()
{
    StandardDefaults &standard = standardDefaults();
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the fully loaded object.
    if (UserDefaults *defaults = standard.current.load(std::memory_order_acquire))
        return *defaults;
    QMutexLocker locker(&standard.mutex);
    // Checked again under the lock: two threads can both miss on the fast path, and the second
    // must take the object the first created.
    if (UserDefaults *defaults = standard.current.load())
        return *defaults;
    // The flag outlives test resets; an atexit registration cannot be undone, so the hooks are
    // installed only once per process.
    if (!standard.exitHooksInstalled) {
        std::atexit(&finishStandardDefaults);
        // The post routine is added only when an application object exists at first use; without
        // one, only the atexit hook flushes.
        if (QCoreApplication::instance())
            qAddPostRoutine(&finishStandardDefaults);
        standard.exitHooksInstalled = true;
    }
    // The file is loaded while the mutex is held, so other first callers wait until the values are
    // in memory.
    auto *defaults = new UserDefaults(Paths::config() + QStringLiteral("/defaults.json"));
    standard.current.store(defaults, std::memory_order_release);
    return *defaults;
}

void UserDefaults::resetStandardUserDefaultsForTests()
{
    StandardDefaults &standard = standardDefaults();
    QMutexLocker locker(&standard.mutex);
    // The exchange clears the pointer and takes the old object in one step; the old object is
    // flushed but never deleted.
    if (UserDefaults *old = standard.current.exchange(nullptr))
        old->finishDeferredWrites();
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_filePath(filePath)
    , m_writer(QStringLiteral("UserDefaults"), WriteDelay, [this] { writeIfDirty(); })
{
    // Loaded before the object is shared with any thread, so this needs no lock.
    load();
}

UserDefaults::~UserDefaults()
{
    finishDeferredWrites();
}

void UserDefaults::finishDeferredWrites()
{
    // The writer is stopped first so that no later tick runs; the pending change is then written
    // on the calling thread.
    m_writer.stop();
    writeIfDirty();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not corrupt: keep the file and hope a later write
        // succeeds rather than moving the user's settings away.
        qWarning("UserDefaults: cannot read %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // A parse error and a top-level value that is not an object both count as corrupt.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object().toVariantMap();
        return;
    }
    // Keep the damaged file for inspection instead of silently replacing it
    // with the next write.
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    // QFile::rename fails when the target exists, so an older .corrupt copy is removed first.
    // Either way m_values stays empty.
    QFile::remove(aside);
    if (!QFile::rename(m_filePath, aside))
        qWarning("UserDefaults: cannot move corrupt %s aside", qPrintable(m_filePath));
    else
        qWarning("UserDefaults: %s was corrupt, moved to %s", qPrintable(m_filePath),
                 qPrintable(aside));
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    {
        QMutexLocker locker(&m_mutex);
        // A later registration for the same key replaces the earlier one. The generation is not
        // raised, because registered values are never written.
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            m_registered.insert(it.key(), it.value());
    }
    NotificationCenter::defaultCenter().postNotification(DidChangeNotification,
                                                         QVariant::fromValue(this));
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    const auto user = m_values.constFind(key);
    if (user != m_values.cend())
        return *user;
    return m_registered.value(key);
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_values.insert(key, value);
        // The generation is raised under the same lock as the change, so a snapshot always matches
        // the generation read with it.
        ++m_generation;
    }
    // Called after the lock is released: QMutex is not recursive, so an observer that reads the
    // defaults during the notification would otherwise deadlock.
    changed();
}

void UserDefaults::removeObject(const QString &key)
{
    {
        QMutexLocker locker(&m_mutex);
        // Removing a missing key changes nothing, so there is no write and no notification.
        if (m_values.remove(key) == 0)
            return;
        ++m_generation;
    }
    changed();
}

void UserDefaults::changed()
{
    // When the writer declines to schedule, the change is written at once on the changing thread.
    if (!m_writer.schedule())
        writeIfDirty();
    NotificationCenter::defaultCenter().postNotification(DidChangeNotification,
                                                         QVariant::fromValue(this));
}

bool UserDefaults::writeIfDirty()
{
    QMutexLocker writeLocker(&m_writeMutex);
    QVariantMap snapshot;
    quint64 generation;
    {
        QMutexLocker locker(&m_mutex);
        generation = m_generation;
        // Example: generation 5 is on disk and two sets make 7, so 7 is snapshotted and stored. A
        // set made during the disk write raises it to 8; 7 differs from 8, so the next call writes
        // again.
        if (generation == m_writtenGeneration.load())
            return true;
        snapshot = m_values;
    }

    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    PrivateSaveFile file(m_filePath);
    // A failed open or commit leaves m_writtenGeneration as it was, so the next change or
    // synchronize() writes the whole snapshot again.
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("UserDefaults: cannot write %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        return false;
    }
    file.write(
        QJsonDocument(QJsonObject::fromVariantMap(snapshot)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qWarning("UserDefaults: cannot write %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        return false;
    }
    // The snapshot's generation is stored, not the current one, so changes made during the write
    // stay dirty.
    m_writtenGeneration.store(generation);
    return true;
}

bool UserDefaults::synchronize()
{
    return writeIfDirty();
}

void UserDefaults::setBool(const QString &key, bool value)
{
    setObject(key, value ? QStringLiteral("YES") : QStringLiteral("NO"));
}

void UserDefaults::setInteger(const QString &key, qint64 value)
{
    setObject(key, QString::number(value));
}

void UserDefaults::setDouble(const QString &key, double value)
{
    // Shortest round-trip text, so 0.1 is stored as "0.1" and reads back as the same double.
    setObject(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    setObject(key, value);
}

void UserDefaults::setDictionary(const QString &key, const QVariantMap &value)
{
    setObject(key, value);
}

void UserDefaults::setArray(const QString &key, const QVariantList &value)
{
    setObject(key, value);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return StringValues::boolValue(value.toString());
    // Maps, lists and missing keys give 0, hence false.
    return numberOf(value) != 0.0;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return StringValues::longLongValue(value.toString());
    // Checked here because Bool is not a number kind, and saturatedInteger would give 0 even for
    // true.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Clamped rather than wrapped, so a stored double of 1e30 gives the largest qint64.
    return VariantKinds::saturatedInteger(value);
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return StringValues::doubleValue(value.toString());
    return numberOf(value);
}

float UserDefaults::floatForKey(const QString &key) const
{
    // Narrowing can lose precision, and a double beyond float range becomes infinity.
    return static_cast<float>(doubleForKey(key));
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
        // Containers and missing keys give a null string rather than some converted form.
        return {};
    case QMetaType::Bool:
        // "1" and "0" rather than QVariant's own "true" and "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        // Other types go through QVariant's conversion, so an integer 12 gives "12"; a type that
        // cannot convert gives a null string.
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A hash is accepted too and converted to a map.
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A string list becomes a list of string variants.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

} // namespace tavik
