#pragma once

#include <QStringList>

namespace tavik {

// The order in which the preferences offer the desktop's feed readers, by
// desktop id: the current default first (the program itself when there is
// none), then every other reader in the order found, then the program
// itself when it was not among them.
namespace FeedReaderList {

QStringList readerOrder(const QString &currentDefault, const QStringList &readers,
                        const QString &ownId);

} // namespace FeedReaderList

} // namespace tavik
