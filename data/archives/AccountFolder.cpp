/*
 * Names the per-account folder from the user defaults. accountHash picks the shared folder, a
 * checked or recomputed hash, or a refusal. path turns that decision into a folder under
 * Application Support and logs a recomputed hash or a refusal, and createdPath also makes the
 * folder. A null string passes through path and createdPath as the sign that nothing may be
 * written.
 */
#include "data/archives/AccountFolder.h"

#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/UserDefaults.h"
#include "support/crypto/CryptoHashing.h"
#include "support/logging/DDLog.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

bool AccountFolder::isValidAccountHash(const QString &value)
{
    // Exactly 32 characters, each 0-9, A-F or a-f.
    if (value.size() != 32)
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

AccountFolder::Decision AccountFolder::accountHash(const QString &googleIDHash,
                                                   const QString &googleID)
{
    // The order matters: an empty stored hash means no account and gives the shared folder even
    // when "googleID" is set.
    if (googleIDHash.isEmpty())
        return { Decision::SharedFolder, QString() };
    if (isValidAccountHash(googleIDHash))
        return { Decision::AccountHash, googleIDHash };
    // A set but malformed hash is replaced by the hash of "googleID"; without "googleID" the
    // folder is refused.
    if (!googleID.isEmpty())
        return { Decision::AccountHash, generateHashForString(googleID) };
    return { Decision::Refused, QString() };
}

QString AccountFolder::path()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString storedHash = defaults.stringForKey(QStringLiteral("googleIDHash"));
    const Decision decision
        = accountHash(storedHash, defaults.stringForKey(QStringLiteral("googleID")));
    switch (decision.kind) {
    case Decision::SharedFolder:
        return Paths::applicationSupport();
    case Decision::AccountHash:
        // The warning fires only when the hash was recomputed, that is when it differs from the
        // stored value.
        if (decision.hash != storedHash)
            DDLogWarn(QStringLiteral("googleIDHash is not an account hash; using the hash of "
                                     "googleID instead"));
        return Paths::applicationSupport() + QLatin1Char('/') + decision.hash;
    case Decision::Refused:
        break;
    }
    DDLogError(QStringLiteral("googleIDHash is not an account hash and there is no googleID; "
                              "the account's data is not stored"));
    return QString();
}

QString AccountFolder::createdPath()
{
    const QString folder = path();
    // A refusal is passed on as null without trying to make any folder.
    if (folder.isNull())
        return folder;
    // A folder that cannot be made is also reported as null, so callers treat it like a refusal.
    if (QString error; !PrivateFiles::makeFolder(folder, &error)) {
        DDLogWarn(QStringLiteral("Could not create the account folder %1").arg(error));
        return QString();
    }
    return folder;
}

} // namespace tavik
