/*
 * Wraps each list reply text in a keyed archive whose root is a QVariant string and keeps it in
 * the account's persistent data under its key; loading reverses this and checks the root's type.
 */
#include "data/archives/PersistentReplyArchive.h"

#include "data/archives/DataStorer.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

void PersistentReplyArchive::storeReply(const QString &key, const QString &text)
{
    DataStorer::storePersistent(KeyedArchiver::archivedDataWithRootObject(QVariant(text)), key);
}

QString PersistentReplyArchive::loadReply(const QString &key)
{
    const QByteArray data = DataStorer::loadPersistent(key);
    if (data.isNull())
        return {};
    const std::optional<QVariant> root = KeyedUnarchiver::unarchiveVariantWithData(data);
    // An archive that cannot be read, or whose root is anything but a string, answers null just
    // like a missing file.
    if (!root || root->typeId() != QMetaType::QString)
        return {};
    return root->toString();
}

} // namespace tavik
