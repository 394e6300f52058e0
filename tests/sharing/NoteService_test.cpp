/*
 * Tests the note-saving client against NoteService, a local service that answers the user-store
 * and note-store Thrift calls and records every call, request and stored note. Covers the exact
 * bytes of the version check, ENML built from link, title and description against golden text, the
 * four-call save and the note it stores, which notebook is chosen, failures of each kind, and the
 * HTTP framing of the calls. The fixture starts the service first and then redirects the evernote
 * endpoint to its origin.
 */
#include "sharing/edam/EnmlDocument.h"
#include "sharing/edam/EvernoteAPI.h"
#include "sharing/edam/EvernoteLinker.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/sharing/NoteService.h"

#include <QDateTime>
#include <UserStoreCalls.h>
#include <gtest/gtest.h>
#include <optional>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace tavik::test {
namespace {

// Fixed text wrapped around every document body, tab runs included, so each case states only the
// body between them.
const QString Prolog
    = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note "
                     "SYSTEM \"http://xml.evernote.com/pub/enml.dtd\">\t\t\t<en-note>");
const QString Epilog = QStringLiteral("\t\t\t</en-note>");

// The strict binary protocol's bytes of the version check, as the service
// reads them; a change in field ids, types or order shows here first.
TEST(NoteServiceWire, checkVersionBodyIsTheKnownBytes)
{
    using namespace apache::thrift;
    // A memory buffer captures what send_checkVersion writes, with no network, as spaced
    // upper-case hex for comparison.
    auto buffer = std::make_shared<transport::TMemoryBuffer>();
    edam::UserStoreCallsClient client(std::make_shared<protocol::TBinaryProtocol>(buffer));
    client.send_checkVersion(EvernoteLinker::ClientName.toStdString(), EvernoteLinker::VersionMajor,
                             EvernoteLinker::VersionMinor);
    EXPECT_EQ(QByteArray::fromStdString(buffer->getBufferAsString()).toHex(' ').toUpper(),
              QByteArray("80 01 00 01 00 00 00 0C 63 68 65 63 6B 56 65 72 73 69 6F 6E 00 00 00 "
                         "00 0B 00 01 00 00 00 0E 43 6F 63 6F 61 20 45 44 41 4D 54 65 73 74 06 "
                         "00 02 00 01 06 00 03 00 0E 00"));
}

TEST(Enml, documentsMatchTheirGoldenText)
{
    // Descriptions under three units are dropped, others come before a <br/> and the link. P and
    // BR tags in either case become <br/>, entities stay while bare & and < are escaped, and
    // control characters other than tab are removed.
    const struct
    {
        const char *name;
        QString link;
        QString title;
        QString description;
        QString body;
    } cases[] = {
        { "no description", "http://a.example/", "Title", QString(),
          "<a href=\"http://a.example/\">Title</a>" },
        { "two units add nothing", "http://a.example/", "T", "ab",
          "<a href=\"http://a.example/\">T</a>" },
        { "three units are flattened", "http://a.example/", "T", "abc",
          "abc<br/><a href=\"http://a.example/\">T</a>" },
        { "breaks and paragraphs", "http://a.example/", "T", "<P>Hello<BR>world</p>",
          "<br/>Hello<br/>world <br/><a href=\"http://a.example/\">T</a>" },
        { "ampersands in title and link", "http://a.example/?a=1&b=\"2\"", "Q&A <1>", QString(),
          "<a href=\"http://a.example/?a=1&amp;b=&quot;2&quot;\">Q&amp;A &lt;1></a>" },
        { "entities kept, bare & and < escaped", "http://a.example/", "T",
          "Salt &amp; pepper & 1 < 2 &#233;",
          "Salt &amp; pepper &amp; 1 &lt; 2 &#233;<br/><a href=\"http://a.example/\">T</a>" },
        { "controls dropped", "http://a.example/", "T\x01\x02 x", "a\x0b\tb",
          "a\tb<br/><a href=\"http://a.example/\">T x</a>" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(EnmlDocument::document(c.link, c.title, c.description), Prolog + c.body + Epilog)
            << c.name;
}

class NoteServiceClient : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_service.start());
        // The override needs the origin the started service reports, so it is built here inside
        // std::optional.
        m_endpoint.emplace(m_service.origin(), std::initializer_list<const char *> { "evernote" });
    }

    NoteService m_service;
    std::optional<EndpointOverride> m_endpoint;
};

TEST_F(NoteServiceClient, saveMakesTheFourCallsInOrderAndStoresTheNote)
{
    // Milliseconds truncated to the whole second, matching a creation time stored in whole
    // seconds.
    const qint64 before = QDateTime::currentSecsSinceEpoch() * 1000;
    ASSERT_TRUE(EvernoteAPI().saveURL(QStringLiteral("http://a.example/?x=1&y=2"),
                                      QStringLiteral("Q&A"), QStringLiteral("Some text"),
                                      QStringLiteral("demo"), QStringLiteral("demo")));
    const QStringList calls = m_service.calls();
    ASSERT_EQ(calls.size(), 4);
    // checkVersion comes first, then authenticate, listNotebooks and createNote; the last two
    // carry the token that begins S=s1:U=demo:, and createNote ends with the title.
    EXPECT_EQ(calls[0], QStringLiteral("checkVersion(Cocoa EDAMTest,1,14)"));
    EXPECT_EQ(calls[1], QStringLiteral("authenticate(demo,demo,tavik,7d20c4e9a15b38f6)"));
    EXPECT_TRUE(calls[2].startsWith(QLatin1String("listNotebooks(S=s1:U=demo:")));
    EXPECT_TRUE(calls[3].startsWith(QLatin1String("createNote(S=s1:U=demo:")));
    EXPECT_TRUE(calls[3].endsWith(QLatin1String(",Q&A)")));

    const QList<NoteService::StoredNote> notes = m_service.notes();
    ASSERT_EQ(notes.size(), 1);
    // The link's & and the title's & are escaped in the stored ENML.
    EXPECT_EQ(
        notes[0].content,
        Prolog
            + QStringLiteral("Some text<br/><a href=\"http://a.example/?x=1&amp;y=2\">Q&amp;A</a>")
            + Epilog);
    // Defined only by the service's notebook list; nb-1 is what this save targets.
    EXPECT_EQ(notes[0].notebookGuid, QStringLiteral("nb-1"));
    EXPECT_EQ(notes[0].created % 1000, 0);
    EXPECT_GE(notes[0].created, before);
}

// The last notebook marked default wins, and with no default or no notebooks the note is created
// without a guid.
TEST_F(NoteServiceClient, theLastDefaultNotebookIsTheTarget)
{
    using Notebook = NoteService::Notebook;
    const struct
    {
        const char *name;
        QList<Notebook> notebooks;
        QString guid; // null: none sent
    } cases[] = {
        { "two defaults", { { "a", "A", true }, { "b", "B", false }, { "c", "C", true } }, "c" },
        { "no default", { { "a", "A", false } }, QString() },
        { "no notebooks", {}, QString() },
    };
    for (const auto &c : cases) {
        m_service.setNotebooks(QStringLiteral("demo"), c.notebooks);
        ASSERT_TRUE(EvernoteAPI().saveURL(QStringLiteral("http://a/"), QStringLiteral("t"),
                                          QString(), QStringLiteral("demo"),
                                          QStringLiteral("demo")))
            << c.name;
        // Each case reads only the newest stored note.
        EXPECT_EQ(m_service.notes().constLast().notebookGuid, c.guid) << c.name;
    }
}

TEST_F(NoteServiceClient, everyFailureAnswersNo)
{
    const auto save = [] {
        return EvernoteAPI().saveURL(QStringLiteral("http://a/"), QStringLiteral("t"), QString(),
                                     QStringLiteral("demo"), QStringLiteral("demo"));
    };
    const auto validate = [] {
        return EvernoteAPI().validateAccount(QStringLiteral("demo"), QStringLiteral("demo"));
    };
    EXPECT_TRUE(validate());

    EXPECT_FALSE(EvernoteAPI().validateAccount(QStringLiteral("demo"), QStringLiteral("wrong")));
    EXPECT_FALSE(EvernoteAPI().saveURL(QStringLiteral("http://a/"), QStringLiteral("t"), QString(),
                                       QStringLiteral("nobody"), QStringLiteral("demo")));

    // A service that does not speak the calls' version saves nothing and
    // validates nobody.
    m_service.setAcceptedVersion(1, 28);
    m_service.clearRequests();
    EXPECT_FALSE(validate());
    EXPECT_FALSE(save());
    // The last recorded call is not authenticate, so the client stopped after the version check.
    EXPECT_FALSE(m_service.calls().constLast().startsWith(QLatin1String("authenticate")));
    m_service.setAcceptedVersion(1, 14);

    InjectedFailure serverError;
    serverError.statusCode = 500;
    serverError.times = 1;
    // A single 500 on the user store fails validation, and the same on the note store fails the
    // save.
    m_service.injectFailure("/edam/user", serverError);
    EXPECT_FALSE(validate());
    m_service.injectFailure("/edam/note/", serverError);
    EXPECT_FALSE(save());

    // Every attempt dropped: the transport may retry a reused connection
    // once by itself.
    InjectedFailure dropped;
    dropped.dropConnection = true;
    m_service.injectFailure("/edam/note/", dropped);
    EXPECT_FALSE(save());
    m_service.clearFailures();
    // After clearing failures the save succeeds, and the one stored note shows none of the failed
    // saves stored anything.
    EXPECT_TRUE(save());
    EXPECT_EQ(m_service.notes().size(), 1);
}

TEST_F(NoteServiceClient, callsGoAsThriftPostsWithoutCookies)
{
    ASSERT_TRUE(EvernoteAPI().validateAccount(QStringLiteral("demo"), QStringLiteral("demo")));
    const QList<TestHttpRequest> requests = m_service.requests();
    // Validation makes two calls, checkVersion and authenticate, each as a Thrift POST to
    // /edam/user without a Cookie header.
    ASSERT_EQ(requests.size(), 2);
    for (const TestHttpRequest &request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/edam/user");
        EXPECT_EQ(request.header("Content-Type"), "application/x-thrift");
        EXPECT_EQ(request.header("Accept"), "application/x-thrift");
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

} // namespace
} // namespace tavik::test
