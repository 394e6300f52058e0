#pragma once

// What PostsParser keeps while it reads one reply; shared by its source files.

#include "data/parsers/PostsParser.h"

#include <QDateTime>
#include <QStringList>

namespace tavik {

struct PostsParser::FeedContext
{
    QString continuation; // null when the reply has none
    QString subscriptionID; // null without a self link
    bool continuationSeen = false;
    bool selfLinkSeen = false;
    bool filterVia = false; // what the self link says, once seen
    QString filterFor;
    bool offerImages = false;
    QDateTime now;
    // What the reply's image scans have spent so far.
    std::chrono::nanoseconds imageScanTime { 0 };
    bool imageScanBudgetSpent = false;

    // The entries as read. The feed's continuation and self link may follow
    // them, so what those give every entry is settled once the reply is read.
    QList<ReadEntry> entries;
    // The entry elements the reads handed over whole, those left out too
    // (unreadable, or dropped by the friends' filter): where a read broke.
    qsizetype entriesHandedOver = 0;
    // A stop was asked for: the reply is read no further.
    bool stopped = false;
    // Offered once the reply has been read and what it yields is known: a
    // reply that yields no articles must not fill the image cache either.
    QStringList imageOffers;
};

} // namespace tavik
