#pragma once

#include "platform/DeferredWriter.h"

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <chrono>

namespace tavik {

// The program's preferences. Registered defaults live in memory only; values
// the program sets go to a JSON file (atomically, owner-only) on a writer
// thread, a second after the last change, so that a burst of changes costs
// one write and the changing thread (often the interface's) never waits for
// the disk. synchronize() writes at once; the destructor and, for the
// standard defaults, the application's end and the process's exit write
// what is pending. Booleans and numbers are stored as text ("YES"/"NO",
// decimals), and the typed readers convert text the way the preferences have
// always been read, so a hand-edited "yes" or " 12" still works.
//
// Every method is thread-safe. After each change the defaults post
// "NSUserDefaultsDidChangeNotification" (object: the defaults) through the
// default NotificationCenter, on the changing thread.
class UserDefaults
{
public:
    static const QString DidChangeNotification; // "NSUserDefaultsDidChangeNotification"

    static constexpr std::chrono::milliseconds WriteDelay { 1000 };

    // The program's defaults: "defaults.json" in Paths::config(), located
    // and loaded on first use. Never destroyed.
    static UserDefaults &standardUserDefaults();

    // Tests only: writes what the standard defaults still hold and lets the
    // next standardUserDefaults() locate and load them afresh, under the
    // test's own config folder. The old object stays alive (and writes
    // through) for whoever still holds it.
    static void resetStandardUserDefaultsForTests();

    // Defaults kept in `filePath`. A missing file starts empty; a file that
    // cannot be read as a JSON object is moved aside to
    // "<filePath>.corrupt" and the defaults start empty.
    explicit UserDefaults(const QString &filePath);
    // Writes what is pending.
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString filePath() const { return m_filePath; }

    // Merged into the registered values, which apply while the user has no
    // value of their own. Not persisted.
    void registerDefaults(const QVariantMap &defaults);

    // The user's value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;

    // Values must be representable in JSON: text, numbers, booleans, maps and
    // lists of them. An invalid QVariant removes the key.
    void setObject(const QString &key, const QVariant &value);
    void removeObject(const QString &key);

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setDictionary(const QString &key, const QVariantMap &value);
    void setArray(const QString &key, const QVariantList &value);

    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    float floatForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // Numbers become their decimal text, booleans "1" or "0"; a missing key
    // or a container gives a null QString.
    QString stringForKey(const QString &key) const;
    // Empty when missing or not a map.
    QVariantMap dictionaryForKey(const QString &key) const;
    // Empty when missing or not a list.
    QVariantList arrayForKey(const QString &key) const;

    // Writes the file now when a change has not reached it yet; false when
    // the write failed.
    bool synchronize();

private:
    void load();
    void changed();
    bool writeIfDirty();
    // Ends writing later: what is pending is written now, later changes
    // are written through.
    void finishDeferredWrites();
    static void finishStandardDefaults();

    const QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
    quint64 m_generation = 0;

    // Serialises file writes; the writer takes a fresh snapshot of the values,
    // so concurrent changes collapse into one write of the newest state.
    QMutex m_writeMutex;
    std::atomic<quint64> m_writtenGeneration { 0 };

    DeferredWriter m_writer;
};

} // namespace tavik
