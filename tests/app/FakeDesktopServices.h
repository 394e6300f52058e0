/*
 * Fake D-Bus objects for the file manager and the previewer. Their slots are exported under the
 * interface names given in Q_CLASSINFO, and each call appends one readable line to calls for tests
 * to compare.
 */
#pragma once

#include <QObject>
#include <QStringList>

namespace tavik::test {

// The file manager's and the previewer's interfaces, recording their calls.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList calls;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        calls << QStringLiteral("ShowItems %1 '%2'").arg(uris.join(QLatin1Char(',')), startupId);
    }
};

class FakePreviewer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")
public:
    QStringList calls;
public slots:
    void ShowFile(const QString &uri, int xid, bool closeIfShown)
    {
        // xid and closeIfShown are printed as numbers, so false shows as 0.
        calls << QStringLiteral("ShowFile %1 %2 %3").arg(uri).arg(xid).arg(closeIfShown);
    }
    void Close() { calls << QStringLiteral("Close"); }
};

} // namespace tavik::test
