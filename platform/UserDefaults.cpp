#include "platform/UserDefaults.h"

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/StringValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tavik {

const QString UserDefaults::DidChangeNotification
    = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace {

constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerOnlyFolder = OwnerOnlyFile | QFileDevice::ExeOwner;

bool isText(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
}

// Non-text values: booleans and numbers as themselves, anything else 0.
double numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return 0.0;
    }
}

qint64 saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults *defaults
        = new UserDefaults(Paths::config() + QStringLiteral("/defaults.json"));
    return *defaults;
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_filePath(filePath)
{
    load();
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
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object().toVariantMap();
        return;
    }
    // Keep the damaged file for inspection instead of silently replacing it
    // with the next write.
    const QString aside = m_filePath + QStringLiteral(".corrupt");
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
        ++m_generation;
    }
    changed();
}

void UserDefaults::removeObject(const QString &key)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_values.remove(key) == 0)
            return;
        ++m_generation;
    }
    changed();
}

void UserDefaults::changed()
{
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
        if (generation == m_writtenGeneration.load())
            return true;
        snapshot = m_values;
    }

    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, OwnerOnlyFolder);
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("UserDefaults: cannot write %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        return false;
    }
    file.setPermissions(OwnerOnlyFile);
    file.write(
        QJsonDocument(QJsonObject::fromVariantMap(snapshot)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qWarning("UserDefaults: cannot write %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        return false;
    }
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
    return numberOf(value) != 0.0;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return StringValues::longLongValue(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return saturatedInteger(value.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return static_cast<qint64>(
            std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    default:
        return 0;
    }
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
        return {};
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

} // namespace tavik
