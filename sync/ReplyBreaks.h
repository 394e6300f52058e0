#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>

class QThread;

namespace tavik {

// What the item loads learn of the items replies that broke, kept across
// loads while the program runs. Any thread.
//
// A row whose entry broke a reply at its first entry is set aside: the pass
// it broke in asks for it no more, and later passes ask for it after every
// other row, so that an item the service damages in every reply holds up
// only itself. The loads of one pass also count the replies in a row that
// broke at their first entry: a few may each be a damaged row's, more tell
// a fault of every reply (ItemReplyFollowUp::endsLoad).
//
// A pass is the one open on the loading thread (ReadAhead::Pass); a load
// with none is a pass of its own.
class ReplyBreaks
{
public:
    // The item loader's rows and the friends' shares, set aside apart.
    enum class Rows { Items, Shares };

    // The pass of a load that begins on the calling thread, in `readAheadPass`
    // (ReadAhead::passId(), 0 for none).
    quint64 beginLoad(quint64 readAheadPass);

    void setAside(Rows rows, const QList<qint64> &genericIDs, quint64 pass);
    struct SetAside
    {
        // Set aside in the pass: asked for no more in it.
        QList<qint64> inPass;
        // Set aside in an earlier pass: asked for after every other row.
        QList<qint64> before;
    };
    SetAside setAside(Rows rows, quint64 pass) const;
    // Forgets the rows set aside but those of `kept` (the rows still waiting
    // to be loaded, or still listed).
    void keepOnly(Rows rows, const QSet<qint64> &kept);
    QList<qint64> allSetAside(Rows rows) const;

    // The replies in a row of `pass` that broke at their first entry, as the
    // calling thread's loads counted them.
    int brokenInARow(quint64 pass) const;
    void setBrokenInARow(quint64 pass, int count);

private:
    QHash<qint64, quint64> &rowsOf(Rows rows);
    const QHash<qint64, quint64> &rowsOf(Rows rows) const;

    struct ThreadPass
    {
        quint64 pass = 0;
        int brokenInARow = 0;
    };

    mutable QMutex m_mutex;
    // By generic id, the pass it was set aside in.
    QHash<qint64, quint64> m_items;
    QHash<qint64, quint64> m_shares;
    QHash<QThread *, ThreadPass> m_threads;
    // Loads with no pass of their own get ids above every ReadAhead pass's.
    quint64 m_lastLonePass = quint64(1) << 62;
};

} // namespace tavik
