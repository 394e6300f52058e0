#pragma once

#include <QString>

namespace tavik {

class GoogleConnector;

// Fetches items as Atom text: a page of a stream, or the items of a list of
// ids. Both answer the reply unparsed, for PostsParser. One fetcher serves one
// thread at a time.
class GetPosts
{
public:
    // Reads "articlestablesortbydateasc" once: a later change of the
    // preference does not reach an existing fetcher.
    GetPosts();

    // The client that signs the item-contents request and gives its token;
    // not owned.
    void setGoogcon(GoogleConnector *googcon) { m_googcon = googcon; }
    GoogleConnector *googcon() const { return m_googcon; }
    bool isAsc() const { return m_isAsc; }

    // One page of a stream; "" on any failure. A null or empty `cont` asks
    // for the first page.
    QString getPosts(const QString &streamId, const QString &number, const QString &cont,
                     bool ignAsc);
    QString getPosts(const QString &streamId, const QString &number, const QString &cont)
    {
        return getPosts(streamId, number, cont, false);
    }

    // The listed items; `idList` is a form of "i=...&" and "it=...&" parts
    // ending with "&". A null string when no reply came or it came with a
    // failure status.
    QString getPostsDataForIDs(const QString &idList);
    // The same reply as the bytes that came, for the parser, UTF-8 or not:
    // a null array when no reply came or it came with a failure status.
    QByteArray getPostsDataForIDsUtf8(const QString &idList);
    // The same with the edit token already fetched.
    QByteArray getPostsDataForIDsUtf8(const QString &idList, const QString &token);

    // Path and query of a stream page on the Atom endpoint:
    //   A: a plain stream id: the id escaped as a path, then n, c, client,
    //      the unread filter and the order;
    //   B: an id with its own "?co=true" query: only n-less continuation and order;
    //   C: an id with its own "?xt=" filter: n, c and the order.
    static QString streamPathAndQuery(const QString &streamId, const QString &number,
                                      const QString &cont, bool showOnlyUnread, bool oldestFirst);

    static QString encodedHexString(const QString &text);

private:
    GoogleConnector *m_googcon = nullptr;
    bool m_isAsc = false;
};

} // namespace tavik
