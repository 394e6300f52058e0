/*
 * Checks that the item, state-change, subscription, tag and unread-count readers read reply bytes
 * as UTF-8 whatever encoding an XML declaration names, that UTF-16 and UTF-32 are recognised by a
 * byte-order mark or by their first bytes, and that damaged replies are read alike by every
 * reader. The anonymous-namespace helpers build each reply as raw bytes. The first test parses
 * every reply once in plain form to fix the expected fields, then rereads variants with a
 * declaration added or the bytes transcoded and compares them with those fields. The second test
 * pairs each reply kind with its reader through ReplyKindReader, so one table of damage rows runs
 * against all of them.
 */
#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/ListReplyFallback.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/ReaderRequest.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "tests/data/ArticleFields.h"

#include <gtest/gtest.h>
#include <optional>

// Replies reach the parsers as UTF-8 (they are checked to be before they are
// parsed), whatever their XML declaration says; read any other way, their
// text comes out garbled or not at all, and the items are either stored
// wrong or asked for on every pass. Line ends inside CDATA read as XML reads
// them everywhere else.

using namespace tavik;

namespace {

// Non-ASCII text of two, three and four bytes, in element text and in CDATA
// with every kind of line end.
const QByteArray kText = "Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80";
// The QString kText must decode to; the last character lies above U+FFFF, so it is built with
// fromUcs4 and is held in the QString as a surrogate pair.
const QString kTextRead
    = QStringLiteral("Caf\u00e9 \u6771\u4eac ") + QString::fromUcs4(U"\U0001F600");
// One CDATA section holding a CRLF, a lone CR, a LF and a LF followed by CRLF, so every kind of
// line end is met inside CDATA.
const QByteArray kCdata = "<![CDATA[a\r\nb\rc\n\r\nd]]>";
// Each break reads as one LF: CRLF and lone CR each collapse to a single LF, so the LF then CRLF
// after c gives two LFs and the empty line before d.
const QString kCdataRead = QStringLiteral("a\nb\nc\n\nd");

// Puts a declaration naming `encoding` in front of `body` but leaves the bytes as they are, so the
// body is still UTF-8 under any declared name; a null encoding returns the body unchanged.
QByteArray declared(const char *encoding, const QByteArray &body)
{
    if (encoding == nullptr)
        return body;
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + body;
}

// Builds an Atom feed of two entries: the first carries kText in its title, content and author and
// the feed's continuation carries it too, the second carries the CDATA in title and content.
QByteArray itemReply()
{
    const auto entry = [](const char *id, const QByteArray &title, const QByteArray &content) {
        return "<entry><id>tag:google.com,2005:reader/item/" + QByteArray(id) + "</id><title>"
            + title + "</title><content type=\"html\">" + content + "</content><author><name>"
            + kText + "</name></author></entry>";
    };
    return "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
           "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\"><gr:continuation>"
        + kText + "</gr:continuation>" + entry("00000000000000a1", kText, kText)
        + entry("00000000000000a2", kCdata, kCdata) + "</feed>";
}

// Builds the listing ItemIdListParser reads: each itemRef's directStreamIds holds a label stream
// ending in kText or the CDATA, and the test expects that ending back as the change's action.
QByteArray stateChangeListing()
{
    const auto item = [](const char *id, const QByteArray &stream) {
        return QByteArray("<object><number name=\"id\">") + id
            + "</number><number name=\"timestampUsec\">7</number>"
              "<list name=\"directStreamIds\"><string>"
            + stream + "</string></list></object>";
    };
    return "<object><list name=\"itemRefs\">" + item("1", "user/-/label/" + kText)
        + item("2", "user/-/label/" + kCdata) + "</list></object>";
}

// Two subscriptions titled with kText and with the CDATA; distinct ids keep them as two entries.
QByteArray subscriptionList()
{
    const auto entry = [](const char *id, const QByteArray &title) {
        return QByteArray("<object><string name=\"id\">feed/http://") + id
            + "/</string><string name=\"title\">" + title
            + "</string><number name=\"firstitemmsec\">1</number></object>";
    };
    return "<object><list name=\"subscriptions\">" + entry("a.example", kText)
        + entry("b.example", kCdata) + "</list></object>";
}

// UTF-8 `text` written in UTF-16 (`unitSize` 2) or UTF-32 (4), in either
// byte order, without a byte-order mark.
QByteArray writtenIn(int unitSize, bool bigEndian, const QByteArray &text)
{
    QByteArray written;
    // Appends one code unit as unitSize bytes, lowest byte first unless bigEndian; for example
    // unit 0x1234 at size 2 gives 34 12 little-endian and 12 34 big-endian.
    const auto write = [&](char32_t unit) {
        for (int i = 0; i < unitSize; ++i) {
            // Little-endian byte i takes bits 8*i and up; big-endian mirrors the index, so byte 0
            // takes the highest of the unitSize bytes.
            const int shift = 8 * (bigEndian ? unitSize - 1 - i : i);
            written += char((unit >> shift) & 0xFF);
        }
    };
    const QString string = QString::fromUtf8(text);
    // UTF-16 walks QString's own 16-bit units, which already hold characters above U+FFFF as
    // surrogate pairs; UTF-32 needs toUcs4 to join each pair into one 32-bit value.
    if (unitSize == 2) {
        for (const QChar unit : string)
            write(unit.unicode());
    } else {
        for (const char32_t character : string.toUcs4())
            write(character);
    }
    return written;
}

// Turns each article into the field list test::articleFields gives, so two parses compare whole in
// one EXPECT_EQ.
QList<QStringList> fieldsOf(const QList<ArticlePtr> &articles)
{
    QList<QStringList> fields;
    for (const ArticlePtr &article : articles)
        fields.append(test::articleFields(*article));
    return fields;
}

// Titles in the order the parser returned the subscriptions.
QStringList titlesOf(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QStringList titles;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        titles.append(subscription->title());
    return titles;
}

} // namespace

// Reads each reply once as plain UTF-8 to fix the expected results, then checks that a declared
// encoding, a UTF-16 or UTF-32 rewrite, and an unreadable byte order give those same results or,
// for the last, nothing.
TEST(ReplyEncodings, repliesReadAsUtf8WhateverTheirDeclarationNames)
{
    // A fixed value for the callback both state-change parsers take, the same on every call so
    // their results compare equal.
    const auto self = [] { return QStringLiteral("01234567890123456789"); };
    const QList<ArticlePtr> items = PostsParser().parseXML(itemReply());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->title(), kTextRead);
    EXPECT_EQ(items[0]->content(), kTextRead);
    EXPECT_EQ(items[0]->author(), kTextRead);
    // The feed's continuation text reaches the article as contid, read as UTF-8 like the rest.
    EXPECT_EQ(items[0]->contid(), kTextRead);
    // The title is flattened to one line, the content kept as it reads.
    EXPECT_EQ(items[1]->title(), QStringLiteral("a b c  d"));
    EXPECT_EQ(items[1]->content(), kCdataRead);
    // Fields of the plain parse, the baseline every later variant must reproduce exactly.
    const QList<QStringList> itemFields = fieldsOf(items);

    const QList<StateChange> changes
        = ItemIdListParser::parseStateChanges(stateChangeListing(), self);
    ASSERT_EQ(changes.size(), 2);
    // Each action is the label after the stream's user/-/label/ part, read as UTF-8.
    EXPECT_EQ(changes[0].action, kTextRead);
    EXPECT_EQ(changes[1].action, kCdataRead);

    const QStringList titles = titlesOf(SubscriptionParser().parseXML(subscriptionList()));
    EXPECT_EQ(titles, QStringList({ kTextRead, kCdataRead }));

    // ASCII-based code pages, UTF-16 and UTF-32 names, an EBCDIC code page and an unknown name;
    // declared() does not re-encode, so each reply still holds UTF-8 bytes and must read exactly
    // as the undeclared one.
    for (const char *encoding :
         { "UTF-8", "ISO-8859-1", "windows-1252", "US-ASCII", "UTF-16", "UTF-16LE", "UCS-2",
           "UTF-32", "IBM037", "KOI8-R", "Shift_JIS", "x-no-such-encoding" }) {
        SCOPED_TRACE(encoding);
        const QByteArray item = declared(encoding, itemReply());
        EXPECT_EQ(fieldsOf(PostsParser().parseXML(item)), itemFields);
        // Both parse entry points of each parser are held to the same baseline.
        EXPECT_EQ(fieldsOf(PostsParser().parseXMLFromTree(item)), itemFields);

        const QByteArray listing = declared(encoding, stateChangeListing());
        EXPECT_EQ(ItemIdListParser::parseStateChanges(listing, self), changes);
        EXPECT_EQ(ItemIdListParser::parseStateChangesFromTree(listing, self), changes);

        EXPECT_EQ(titlesOf(SubscriptionParser().parseXML(declared(encoding, subscriptionList()))),
                  titles);
    }

    // Written in UTF-16 or UTF-32, with a byte-order mark, or declared
    // without one (the first bytes tell which form it is in): the same.
    const struct
    {
        const char *name;
        int unitSize;
        bool bigEndian;
        // The byte-order mark written in front of the transcoded text when `marked`.
        QByteArray mark;
    } unicodeForms[] = {
        { "UTF-16LE", 2, false, "\xFF\xFE" },
        { "UTF-16BE", 2, true, "\xFE\xFF" },
        { "UTF-32LE", 4, false, QByteArray("\xFF\xFE\x00\x00", 4) },
        { "UTF-32BE", 4, true, QByteArray("\x00\x00\xFE\xFF", 4) },
    };
    for (const auto &unicode : unicodeForms) {
        for (const bool marked : { true, false }) {
            SCOPED_TRACE(std::string(unicode.name) + (marked ? " with a mark" : " declared"));
            // Unmarked replies get a UTF-16 declaration even in the UTF-32 forms, so the reader
            // has to go by the pattern of the first bytes and not by the name declared.
            const auto inForm = [&](const QByteArray &utf8) {
                return marked
                    ? unicode.mark + writtenIn(unicode.unitSize, unicode.bigEndian, utf8)
                    : writtenIn(unicode.unitSize, unicode.bigEndian, declared("UTF-16", utf8));
            };
            const QByteArray item = inForm(itemReply());
            EXPECT_EQ(fieldsOf(PostsParser().parseXML(item)), itemFields);
            EXPECT_EQ(fieldsOf(PostsParser().parseXMLFromTree(item)), itemFields);
            const QByteArray listing = inForm(stateChangeListing());
            EXPECT_EQ(ItemIdListParser::parseStateChanges(listing, self), changes);
            EXPECT_EQ(ItemIdListParser::parseStateChangesFromTree(listing, self), changes);
            EXPECT_EQ(titlesOf(SubscriptionParser().parseXML(inForm(subscriptionList()))), titles);
        }
    }
    // UCS-4 in an octet order nothing here reads is no reply, rather than
    // its ASCII letters alone.
    const auto inOrder2143 = [](const QByteArray &ascii) {
        // Each ASCII byte c becomes the four bytes 00 00 c 00, an octet order that matches neither
        // UTF-32 little-endian nor big-endian.
        QByteArray text;
        for (const char c : ascii)
            text += QByteArray("\x00\x00", 2) + c + '\0';
        return text;
    };
    // A feed declared UTF-32 but laid out this way gives no articles at all, not its ASCII letters
    // with the zero bytes dropped.
    EXPECT_TRUE(PostsParser()
                    .parseXML(inOrder2143(declared("UTF-32",
                                                   "<feed><entry><id>a</id>"
                                                   "</entry></feed>")))
                    .isEmpty());
    // The subscription list carries no declaration, so only the byte layout makes it unreadable.
    EXPECT_TRUE(SubscriptionParser().parseXML(inOrder2143(subscriptionList())).isEmpty());
}

namespace {

// An archive that keeps what is stored and answers any other key with Older, a list of its own, so
// a reader that fell back on the archive shows it by returning text equal to Older.
class ArchiveWithOlderLists : public ListReplyArchive
{
public:
    void storeReply(const QString &key, const QString &text) override { stored[key] = text; }
    // Any key never stored gives Older, so a fallback always has archived text to return.
    QString loadReply(const QString &key) override { return stored.value(key, Older); }

    static inline const QString Older = QStringLiteral("<object><list name=\"older\"/></object>");
    QMap<QString, QString> stored;
};

// One kind of reply and its reader: the reply holding three names, and
// what the reader makes of its bytes (coming with a Content-Type): the
// names read, or none when the reply is no answer.
struct ReplyKindReader
{
    const char *name;
    // Builds the reply bytes for the given names, in order.
    std::function<QByteArray(const QList<QByteArray> &names)> reply;
    // Reads reply bytes back into names; nullopt means the reader gave no answer for those bytes.
    std::function<std::optional<QStringList>(const QByteArray &body)> read;
    // Whether the entries a reply held whole before a break are read.
    bool readsAsFarAsWhole = false;
};

// Passes `body` through ReaderRequest::withBodyAsUtf8 as a 200 reply with the given Content-Type
// and returns the body it hands on, so the charset the header names takes part in the conversion.
QByteArray bodyComingAs(const QByteArray &body, const QByteArray &contentType)
{
    HttpReply reply;
    reply.statusCode = 200;
    reply.headers.set("Content-Type", contentType);
    reply.body = body;
    return ReaderRequest::withBodyAsUtf8(HttpResult(reply)).reply().body;
}

QList<ReplyKindReader> replyKindReaders()
{
    // Wraps entries in a named list inside an object, the shape each list reply takes.
    const auto listOf = [](const QByteArray &name, const QList<QByteArray> &entries) {
        QByteArray list = "<object><list name=\"" + name + "\">";
        for (const QByteArray &entry : entries)
            list += entry;
        return list + "</list></object>";
    };
    // The names when the reader judged the reply an answer, nullopt otherwise.
    const auto namesOrNone = [](const QStringList &names, bool answered) {
        return answered ? std::optional<QStringList>(names) : std::nullopt;
    };
    return {
        // Items of a batch, of a stream, the friends' shares and the
        // recommendations are all read by this one reader.
        { "items",
          [](const QList<QByteArray> &names) {
              // The 300-byte content makes each entry long, so a cut at a tenth of the feed ends
              // inside the first entry and that row expects no titles.
              QByteArray feed = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">";
              for (int i = 0; i < names.size(); ++i)
                  feed += "<entry><id>tag:google.com,2005:reader/item/000000000000000"
                      + QByteArray::number(i) + "</id><title>" + names.at(i) + "</title><content>"
                      + QByteArray(300, 'x') + "</content></entry>";
              return feed + "</feed>";
          },
          [](const QByteArray &body) -> std::optional<QStringList> {
              // The titles readReply got are returned as they are, never nullopt, so a break shows
              // as fewer titles.
              const PostsParser::Reading reading = PostsParser().readReply(body);
              QStringList titles;
              for (const ArticlePtr &article : reading.articles)
                  titles.append(article->title());
              return titles;
          },
          true },
        { "subscription list",
          [listOf](const QList<QByteArray> &names) {
              QList<QByteArray> entries;
              // The id's number is the count of entries so far, giving each entry a distinct id.
              for (const QByteArray &name : names)
                  entries.append("<object><string name=\"id\">feed/http://f.example/"
                                 + QByteArray::number(entries.size())
                                 + "</string><string name=\"title\">" + name
                                 + "</string><number name=\"firstitemmsec\">1</number></object>");
              return listOf("subscriptions", entries);
          },
          [namesOrNone](const QByteArray &body) {
              ArchiveWithOlderLists archive;
              // The text textForReply settles on is parsed, and the reply counts as answered only
              // when SubscriptionParser reports the reading whole.
              const QString text = ListReplyFallback::textForReply(
                  body, QStringLiteral("allSubscriptions"), archive, false);
              const SubscriptionParser::Reading reading = SubscriptionParser().read(text);
              QStringList titles;
              for (const SubscriptionObjectPtr &subscription : reading.subscriptions)
                  titles.append(subscription->title());
              return namesOrNone(titles, reading.whole);
          } },
        { "tag list",
          [listOf](const QList<QByteArray> &names) {
              QList<QByteArray> entries;
              for (const QByteArray &name : names)
                  entries.append("<object><string name=\"id\">user/1/label/" + name
                                 + "</string></object>");
              return listOf("tags", entries);
          },
          [namesOrNone](const QByteArray &body) {
              ArchiveWithOlderLists archive;
              const QString text = TagList::textForReply(body, archive);
              QStringList names;
              for (const QString &id : TagListParser().parseXML(text, QString()))
                  names.append(id.mid(QStringLiteral("user/1/label/").size()));
              // Sorted so the check does not depend on the order the parser returns ids in; the
              // expected names are already in sorted order.
              names.sort();
              // Answered unless textForReply fell back on the archive's Older text.
              return namesOrNone(names, text != ArchiveWithOlderLists::Older);
          } },
        { "unread counts",
          [listOf](const QList<QByteArray> &names) {
              QList<QByteArray> entries;
              for (const QByteArray &name : names)
                  entries.append("<object><string name=\"id\">feed/" + name
                                 + "</string><number name=\"count\">1</number><number "
                                   "name=\"newestItemTimestampUsec\">1</number></object>");
              // mid(8) drops the list's own leading "<object>", so the max number and the list
              // share one object.
              return "<object><number name=\"max\">1000</number>"
                  + listOf("unreadcounts", entries).mid(8);
          },
          [namesOrNone](const QByteArray &body) {
              ArchiveWithOlderLists archive;
              const QString text = UnreadCounts::textForReply(body, archive);
              QStringList names;
              // mid(5) drops the "feed/" prefix, leaving the name given to reply().
              for (const QString &id : UnreadParser().parseXML(text).keys())
                  names.append(id.mid(5));
              names.sort();
              return namesOrNone(names, text != ArchiveWithOlderLists::Older);
          } },
    };
}

} // namespace

// Each kind of reply read with each kind of damage: characters XML forbids,
// raw or as references, are left out; bytes that are not UTF-8 read in the
// encoding the reply names, else as U+FFFD, and so do bytes the named
// encoding does not define; UTF-16 reads as its first bytes show; a reply
// that is not whole is no answer, but for the items, whose entries read whole
// before the break are.
TEST(ReplyEncodings, everyReaderReadsEachKindOfDamageAlike)
{
    // Two names carry non-ASCII letters and Beta is plain, so encoding rows change only the first
    // and third while Beta marks where the second entry starts.
    const QList<QByteArray> names = { "Alpha caf\xc3\xa9", "Beta", "Gamma na\xc3\xafve" };
    const QStringList read = { QStringLiteral("Alpha caf\u00e9"), QStringLiteral("Beta"),
                               QStringLiteral("Gamma na\u00efve") };
    // The same letters as ISO-8859-1 bytes.
    const auto latin1 = [](const QByteArray &utf8) { return QString::fromUtf8(utf8).toLatin1(); };
    const auto withSecond = [&](const QByteArray &second) {
        return QList<QByteArray> { names[0], second, names[2] };
    };
    // Latin-1 bytes read as UTF-8 with no encoding named anywhere: each non-ASCII letter turns
    // into one U+FFFD.
    const QStringList replaced = { QStringLiteral("Alpha caf\uFFFD"), QStringLiteral("Beta"),
                                   QStringLiteral("Gamma na\uFFFDve") };
    // One byte that is not UTF-8 after Beta becomes one U+FFFD; the other names are unchanged.
    const QStringList byteReplaced = { read[0], QStringLiteral("Beta\uFFFD"), read[2] };
    const std::optional<QStringList> noAnswer;
    for (const ReplyKindReader &kind : replyKindReaders()) {
        SCOPED_TRACE(kind.name);
        const QByteArray whole = kind.reply(names);
        // The whole reply must read as the names; every row is judged against this.
        ASSERT_EQ(kind.read(whole), read);
        // Entries open with <entry> in the feed and <object> in the lists; second and third are
        // the offsets of the tags opening the entries that hold Beta and Gamma.
        const char *entryTag = kind.readsAsFarAsWhole ? "<entry>" : "<object>";
        const qsizetype second = whole.lastIndexOf(entryTag, whole.indexOf("Beta"));
        const qsizetype third = whole.lastIndexOf(entryTag, whole.indexOf("Gamma"));
        // The feed already carries a bare declaration, which is swapped for one naming the
        // encoding; the lists carry none, so it is put in front.
        const auto declaring = [&](const char *encoding, const QByteArray &reply) {
            const QByteArray declaration
                = QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
            return kind.readsAsFarAsWhole
                ? QByteArray(reply).replace("<?xml version=\"1.0\"?>", declaration)
                : declaration + reply;
        };
        // Bytes Shift_JIS and EUC-KR do not define (A0, FF) beside a letter
        // each defines.
        const QByteArray shiftJis = kind.reply({ "Alpha", "Be\x82\xa0ta\xa0\xff", "Gamma" });
        const QByteArray eucKr = kind.reply({ "Alpha", "Be\xb0\xa1ta\xa0\xff", "Gamma" });
        // What these replies read as: the pair each encoding defines becomes `letter`, and each of
        // the two undefined bytes one U+FFFD.
        const auto undefinedRead = [](const QString &letter) {
            return QStringList { QStringLiteral("Alpha"),
                                 QStringLiteral("Be") + letter + QStringLiteral("ta\uFFFD\uFFFD"),
                                 QStringLiteral("Gamma") };
        };
        // What the items reader and a list reader make of the damage.
        const struct
        {
            const char *damage;
            QByteArray body;
            // The result for the items reader, which keeps entries read whole before a break.
            std::optional<QStringList> items;
            // The result for the list readers, for which a declaration or a break means no answer.
            std::optional<QStringList> list;
        } rows[] = {
            { "raw forbidden characters",
              kind.reply(withSecond("Be\x01t\xef\xbf\xbe"
                                    "a")),
              read, read },
            { "references to them", kind.reply(withSecond("Be&#1;t&#xFFFE;a")), read, read },
            { "a byte not UTF-8", kind.reply(withSecond("Beta\xff")), byteReplaced, byteReplaced },
            { "ISO-8859-1 with its charset",
              bodyComingAs(latin1(whole), "text/xml; charset=ISO-8859-1"), read, read },
            // The service's lists come with no declaration: one that does is
            // no list.
            { "ISO-8859-1 declared", latin1(declaring("ISO-8859-1", whole)), read, noAnswer },
            { "Shift_JIS with its charset, bytes it does not define",
              bodyComingAs(shiftJis, "text/xml; charset=Shift_JIS"),
              undefinedRead(QStringLiteral("\u3042")), undefinedRead(QStringLiteral("\u3042")) },
            { "EUC-KR declared, bytes it does not define", declaring("EUC-KR", eucKr),
              undefinedRead(QStringLiteral("\uAC00")), noAnswer },
            { "UTF-16 with a byte-order mark",
              bodyComingAs("\xFE\xFF" + writtenIn(2, true, whole), "text/xml"), read, read },
            { "UTF-16 declared, no byte-order mark",
              writtenIn(2, false, declaring("UTF-16", whole)), read, noAnswer },
            { "UTF-16 declared over bytes that are ASCII but one",
              declaring("UTF-16", kind.reply(withSecond("Beta\xff"))), byteReplaced, noAnswer },
            { "ISO-8859-1 named nowhere", latin1(whole), replaced, replaced },
            { "cut at 10 %", whole.left(whole.size() / 10), QStringList(), noAnswer },
            { "cut in the second entry", whole.left(second + 10), read.first(1), noAnswer },
            { "cut in the third entry", whole.left(third + 10), read.first(2), noAnswer },
            { "cut inside a character", whole.left(whole.indexOf("\xc3\xaf") + 1), read.first(2),
              noAnswer },
            { "an unclosed tag", whole.left(second) + "<b>" + whole.mid(second), read.first(1),
              noAnswer },
            { "a break before the first entry", whole.left(whole.indexOf("Alpha") - 3) + "&",
              QStringList(), noAnswer },
            { "an HTML page", "<html><body>Service unavailable</body></html>", QStringList(),
              noAnswer },
        };
        // Each row is judged by the column for its reader; the two differ only where a list reader
        // gives no answer, for a declared encoding or a reply that is not whole.
        for (const auto &row : rows) {
            SCOPED_TRACE(row.damage);
            // For example, "cut in the third entry" gives the first two titles for the items and
            // nullopt for a list.
            EXPECT_EQ(kind.read(row.body), kind.readsAsFarAsWhole ? row.items : row.list);
        }
    }
}
