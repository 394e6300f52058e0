/*
 * Talks to the note service through Thrift binary-protocol clients built over ThriftHttpTransport.
 * Both public calls first run authenticate(), which checks the protocol version with the user
 * store and then signs in with the configured consumer key and secret. checkLogin stops there.
 * saveURL goes on to the note store of the user's shard, picks the default notebook and creates a
 * note whose content EnmlDocument builds. Exceptions from either store are caught, logged and
 * answered with false.
 */
#include "sharing/edam/EvernoteLinker.h"

#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingSettings.h"
#include "sharing/edam/EnmlDocument.h"
#include "sharing/edam/ThriftHttpTransport.h"
#include "support/logging/DDLog.h"

#include <NoteStoreCalls.h>
#include <QDateTime>
#include <QUrl>
#include <UserStoreCalls.h>
#include <thrift/protocol/TBinaryProtocol.h>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

const QString EvernoteLinker::ClientName = QStringLiteral("Cocoa EDAMTest");

namespace {

using apache::thrift::protocol::TBinaryProtocol;

std::string utf8(const QString &text)
{
    // toStdString() encodes as UTF-8, the form the Thrift string fields are given.
    return text.toStdString();
}

template<typename Client> Client clientFor(const QUrl &url)
{
    // Each client gets its own transport and protocol through shared pointers, so nothing is kept
    // between calls.
    return Client(std::make_shared<TBinaryProtocol>(std::make_shared<ThriftHttpTransport>(url)));
}

// The version check and the sign-in that both calls begin with. False (and
// logged) when the service does not speak the calls' protocol: going on
// would report a saved note or a valid account that is neither.
bool authenticate(const QString &username, const QString &password,
                  evernote::edam::AuthenticationResult &result)
{
    auto userStore = clientFor<edam::UserStoreCallsClient>(
        SharingEndpoints::url(QStringLiteral("evernote"), QStringLiteral("/edam/user")));
    if (!userStore.checkVersion(utf8(EvernoteLinker::ClientName), EvernoteLinker::VersionMajor,
                                EvernoteLinker::VersionMinor)) {
        DDLogWarn(QStringLiteral("The note service refuses protocol version %1.%2")
                      .arg(EvernoteLinker::VersionMajor)
                      .arg(EvernoteLinker::VersionMinor));
        return false;
    }
    // The result comes back through `result`; a failed sign-in can only reach the callers as an
    // exception, which both public methods catch.
    userStore.authenticate(result, utf8(username), utf8(password),
                           utf8(SharingSettings::value(QStringLiteral("evernoteConsumerKey"))),
                           utf8(SharingSettings::value(QStringLiteral("evernoteConsumerSecret"))));
    return true;
}

void logFailure(const char *call, const std::exception &exception)
{
    DDLogWarn(QStringLiteral("Note service %1 failed: %2")
                  .arg(QLatin1String(call), QString::fromUtf8(exception.what())));
}

} // namespace

bool EvernoteLinker::checkLogin(const QString &username, const QString &password) const
{
    try {
        evernote::edam::AuthenticationResult result;
        return authenticate(username, password, result);
    } catch (const std::exception &exception) {
        logFailure("checkLogin", exception);
        return false;
    }
}

bool EvernoteLinker::saveURL(const QString &url, const QString &title, const QString &description,
                             const QString &username, const QString &password) const
{
    try {
        evernote::edam::AuthenticationResult result;
        if (!authenticate(username, password, result))
            return false;
        // The shard id picks the note store's address; it is percent-encoded so that it stays a
        // single path segment.
        const QString shard = QString::fromStdString(result.user.shardId);
        auto noteStore = clientFor<edam::NoteStoreCallsClient>(SharingEndpoints::url(
            QStringLiteral("evernote"),
            QStringLiteral("/edam/note/") + QString::fromLatin1(QUrl::toPercentEncoding(shard))));

        std::vector<evernote::edam::Notebook> notebooks;
        noteStore.listNotebooks(notebooks, result.authenticationToken);
        const evernote::edam::Notebook *target = nullptr;
        // There is no break, so when several notebooks are marked default the last one wins; when
        // none is, the note is sent without a notebook GUID.
        for (const evernote::edam::Notebook &notebook : notebooks) {
            if (notebook.__isset.defaultNotebook && notebook.defaultNotebook)
                target = &notebook;
        }

        evernote::edam::Note note;
        if (target && target->__isset.guid)
            note.__set_notebookGuid(target->guid);
        note.__set_title(utf8(title));
        note.__set_content(utf8(EnmlDocument::document(url, title, description)));
        // Milliseconds since the epoch, built from whole seconds times 1000, so the sub-second
        // part is always zero.
        note.__set_created(QDateTime::currentSecsSinceEpoch() * 1000);
        evernote::edam::Note created;
        // The returned note is not read; getting past this call without an exception is what
        // counts as saved.
        noteStore.createNote(created, result.authenticationToken, note);
        return true;
    } catch (const std::exception &exception) {
        logFailure("saveURL", exception);
        return false;
    }
}

QString EvernoteLinker::flattenHTML(const QString &text)
{
    return EnmlDocument::flattenHTML(text);
}

} // namespace tavik
