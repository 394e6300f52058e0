/*
 * Serves two Thrift binary-protocol stores over HTTP. A generated processor decodes each POST body
 * and calls a handler that reads and changes the one shared State, and the encoded reply becomes
 * the response body. The user store checks the client version and trades a name and password for a
 * token; the note store maps that token back to its user to list notebooks or store a note.
 * Handlers are built afresh per request, hold only a reference to State, and run under the
 * service's lock, the same lock tests take through locked().
 */
#include "tools/sharing/NoteService.h"

#include <NoteStoreCalls.h>
#include <QHash>
#include <QXmlStreamReader>
#include <UserStoreCalls.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace tavik {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;
namespace ev = evernote::edam;

// Owned through a shared pointer and reached by reference from every handler; it is read and
// written only under the service's lock.
struct NoteService::State
{
    // checkVersion answers true only when both numbers match exactly, so 1.13 and 2.14 are both
    // refused.
    qint16 acceptedMajor = 1;
    qint16 acceptedMinor = 14;
    QHash<QString, QString> passwords; // user -> password
    // Entries are never removed, so every token handed out stays valid while the service lives.
    QHash<QString, QString> tokens; // token -> user
    QHash<QString, QList<Notebook>> notebooks;
    QList<StoredNote> notes;
    QStringList calls;
    // Grows once per successful sign-in and ends each token: demo's first token is
    // S=s1:U=demo:E=1, the next E=2.
    int nextToken = 1;
};

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

ev::EDAMUserException userException(ev::EDAMErrorCode::type code, const char *parameter)
{
    ev::EDAMUserException exception;
    exception.__set_errorCode(code);
    exception.__set_parameter(parameter);
    return exception;
}

// Passes only when the first start element is en-note and the whole text parses without error;
// empty content sees no root and fails, and elements inside the root are not checked, so
// "<en-note>hi</en-note>" passes and "<div/>" fails at once.
bool isEnml(const QString &content)
{
    QXmlStreamReader reader(content);
    bool rootSeen = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !rootSeen) {
            if (reader.name() != QLatin1String("en-note"))
                return false;
            rootSeen = true;
        }
    }
    return rootSeen && !reader.hasError();
}

class UserStoreHandler : public edam::UserStoreCallsIf
{
public:
    explicit UserStoreHandler(NoteService::State &state)
        : m_state(state)
    { }

    bool checkVersion(const std::string &clientName, const int16_t major,
                      const int16_t minor) override
    {
        // Recorded before any check, so refused calls also show up in calls().
        m_state.calls.append(
            QStringLiteral("checkVersion(%1,%2,%3)").arg(q(clientName)).arg(major).arg(minor));
        return major == m_state.acceptedMajor && minor == m_state.acceptedMinor;
    }

    void authenticate(ev::AuthenticationResult &result, const std::string &username,
                      const std::string &password, const std::string &consumerKey,
                      const std::string &consumerSecret) override
    {
        m_state.calls.append(QStringLiteral("authenticate(%1,%2,%3,%4)")
                                 .arg(q(username), q(password), q(consumerKey), q(consumerSecret)));
        const QString user = q(username);
        // An unknown name and a wrong password both give INVALID_AUTH; only the parameter tells
        // them apart.
        if (!m_state.passwords.contains(user))
            throw userException(ev::EDAMErrorCode::INVALID_AUTH, "username");
        if (m_state.passwords.value(user) != q(password))
            throw userException(ev::EDAMErrorCode::INVALID_AUTH, "password");
        const QString token = QStringLiteral("S=s1:U=%1:E=%2").arg(user).arg(m_state.nextToken++);
        m_state.tokens.insert(token, user);
        // Fixed millisecond times keep replies repeatable; expiration is 3,600,000 ms, one hour,
        // after currentTime.
        result.__set_currentTime(1325376000000);
        result.__set_authenticationToken(token.toStdString());
        result.__set_expiration(1325376000000 + 3600000);
        ev::User account;
        account.__set_username(username);
        // The only shard the note route accepts, as /edam/note/s1.
        account.__set_shardId("s1");
        result.__set_user(account);
    }

private:
    NoteService::State &m_state;
};

class NoteStoreHandler : public edam::NoteStoreCallsIf
{
public:
    explicit NoteStoreHandler(NoteService::State &state)
        : m_state(state)
    { }

    void listNotebooks(std::vector<ev::Notebook> &result, const std::string &token) override
    {
        m_state.calls.append(QStringLiteral("listNotebooks(%1)").arg(q(token)));
        const QString user = userFor(token);
        // A user with no notebooks entry gets an empty list, not an error.
        for (const NoteService::Notebook &notebook : m_state.notebooks.value(user)) {
            ev::Notebook entry;
            entry.__set_guid(notebook.guid.toStdString());
            entry.__set_name(notebook.name.toStdString());
            entry.__set_defaultNotebook(notebook.isDefault);
            result.push_back(entry);
        }
    }

    void createNote(ev::Note &result, const std::string &token, const ev::Note &note) override
    {
        m_state.calls.append(QStringLiteral("createNote(%1,%2)").arg(q(token), q(note.title)));
        const QString user = userFor(token);
        // Checked after userFor, so a bad token is reported before bad content.
        if (!isEnml(q(note.content)))
            throw userException(ev::EDAMErrorCode::ENML_VALIDATION, "Note.content");
        // Without notebookGuid the stored guid stays a null string, distinct from an empty one
        // sent by the client.
        m_state.notes.append({ user, q(note.title), q(note.content), note.created,
                               note.__isset.notebookGuid ? q(note.notebookGuid) : QString() });
        result = note;
        // Uses the count after appending, so the first note is note-1; the rest of the reply
        // echoes the note as sent.
        result.__set_guid(QStringLiteral("note-%1").arg(m_state.notes.size()).toStdString());
    }

private:
    QString userFor(const std::string &token)
    {
        // An unknown token yields an empty string, reported as expired.
        const QString user = m_state.tokens.value(q(token));
        if (user.isEmpty())
            throw userException(ev::EDAMErrorCode::AUTH_EXPIRED, "authenticationToken");
        return user;
    }

    NoteService::State &m_state;
};

TestHttpResponse processed(apache::thrift::TProcessor &processor, const QByteArray &body)
{
    // COPY gives the buffer its own bytes; the const_cast only meets the constructor's non-const
    // pointer.
    auto input = std::make_shared<TMemoryBuffer>(
        reinterpret_cast<uint8_t *>(const_cast<char *>(body.constData())), uint32_t(body.size()),
        TMemoryBuffer::COPY);
    auto output = std::make_shared<TMemoryBuffer>();
    // Anything thrown out of process becomes a 400 with its text; otherwise the encoded reply goes
    // back as 200.
    try {
        processor.process(std::make_shared<TBinaryProtocol>(input),
                          std::make_shared<TBinaryProtocol>(output), nullptr);
    } catch (const std::exception &exception) {
        return TestHttpResponse::text(400, exception.what());
    }
    return TestHttpResponse::text(200, QByteArray::fromStdString(output->getBufferAsString()),
                                  "application/x-thrift");
}

} // namespace

NoteService::NoteService()
    : m_state(std::make_shared<State>())
{
    m_state->passwords.insert(QStringLiteral("demo"), QStringLiteral("demo"));
    m_state->notebooks.insert(QStringLiteral("demo"),
                              { { QStringLiteral("nb-1"), QStringLiteral("Inbox"), true } });

    State &state = *m_state;
    addRoute("POST", "/edam/user", [&state](const TestHttpRequest &request) {
        edam::UserStoreCallsProcessor processor(std::make_shared<UserStoreHandler>(state));
        return processed(processor, request.body);
    });
    addRoute(
        "POST", "/edam/note/",
        [&state](const TestHttpRequest &request) {
            if (request.path != "/edam/note/s1")
                return TestHttpResponse::notFound();
            edam::NoteStoreCallsProcessor processor(std::make_shared<NoteStoreHandler>(state));
            return processed(processor, request.body);
        },
        true);
}

NoteService::~NoteService()
{
    // Stops the server before m_state is released, so no handler runs against a freed State.
    stop();
}

void NoteService::setAcceptedVersion(qint16 major, qint16 minor)
{
    // Taken under the lock handlers run in, so a change never lands mid-request.
    locked([&] {
        m_state->acceptedMajor = major;
        m_state->acceptedMinor = minor;
    });
}

void NoteService::setNotebooks(const QString &user, const QList<Notebook> &notebooks)
{
    locked([&] { m_state->notebooks.insert(user, notebooks); });
}

QList<NoteService::StoredNote> NoteService::notes()
{
    QList<StoredNote> notes;
    locked([&] { notes = m_state->notes; });
    return notes;
}

QStringList NoteService::calls()
{
    QStringList calls;
    locked([&] { calls = m_state->calls; });
    return calls;
}

} // namespace tavik
