#pragma once

#include <QString>

namespace tavik {

// Saves a link as a note and checks note-service credentials, as Thrift
// calls in the binary protocol over HTTP. Holds nothing; each call connects,
// checks the protocol version and authenticates anew. Every failure (a
// transport error, a refused call, a version the service does not speak)
// answers false.
class EvernoteLinker
{
public:
    // The protocol the calls are written for, sent as is.
    static const QString ClientName; // "Cocoa EDAMTest"
    static constexpr qint16 VersionMajor = 1;
    static constexpr qint16 VersionMinor = 14;

    bool checkLogin(const QString &username, const QString &password) const;
    // Link, title and description raw; the description may be null.
    bool saveURL(const QString &url, const QString &title, const QString &description,
                 const QString &username, const QString &password) const;

    static QString flattenHTML(const QString &text);
};

} // namespace tavik
