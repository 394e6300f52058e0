#pragma once

#include <QString>

namespace tavik {

// The folder that holds one account's data: the database "Tavik.db" and the
// archives of the last good replies. Every per-account file is placed through
// here so that the database and the archives always agree on the folder.
class AccountFolder
{
public:
    // Application Support / "googleIDHash", or Application Support itself
    // when no account is set. A null string when the account's folder cannot
    // be named safely (see accountHash()): nothing may be written then.
    // The folder is not created; createdPath() does that.
    static QString path();

    // path(), created with its parents when missing. Null when refused or
    // when the folder cannot be made.
    static QString createdPath();

    // The folder name of the current account, decided from the user defaults
    // "googleIDHash" and "googleID". The value ends up as a path component,
    // so only 32 hexadecimal digits are taken; anything else is recomputed
    // from "googleID" (that is how the hash is made) or refused. Never falls
    // back to the shared folder for a set but broken value: that would mix
    // one account's data into another's.
    struct Decision
    {
        enum Kind { SharedFolder, AccountHash, Refused };
        Kind kind = SharedFolder;
        QString hash; // with AccountHash
    };
    static Decision accountHash(const QString &googleIDHash, const QString &googleID);

    static bool isValidAccountHash(const QString &value);
};

} // namespace tavik
