/*
 * Checks that the likers lookup passes on only the answer for the latest request. A stub holds one
 * item's reply until the test releases it, so a later request answers first and the late answer
 * must be dropped. An empty likers list, and a request followed by forget(), must show nothing.
 */
#include "reading/LikersLookup.h"
#include "tests/common/TestSupport.h"

#include <QMutex>
#include <QWaitCondition>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Builds the service's XML answer with one object per name. Each object carries user id
// "id-<name>" and the name as its display name. With no names, only the empty outer likers list
// remains.
QString likersReply(const QStringList &names)
{
    QString xml = QStringLiteral("<object><list name=\"likers\">");
    for (const QString &name : names)
        xml += QStringLiteral("<object><list name=\"userIds\"><string>id-%1</string></list>"
                              "<string name=\"displayName\">%1</string></object>")
                   .arg(name);
    return xml + QStringLiteral("</list></object>");
}

// The first item's reply waits until the test lets it go.
struct SlowFirstService
{
    QMutex mutex;
    QWaitCondition released;
    bool release = false;

    // The "first" item blocks its caller until letGo sets release. The while loop guards against
    // spurious wakeups. Other items answer at once.
    QString fetch(const QString &itemId)
    {
        if (itemId == QLatin1String("first")) {
            QMutexLocker lock(&mutex);
            while (!release)
                released.wait(&mutex);
            return likersReply({ QStringLiteral("Old") });
        }
        if (itemId == QLatin1String("nobody"))
            return likersReply({});
        return likersReply({ QStringLiteral("Ann"), QStringLiteral("Bob") });
    }
    void letGo()
    {
        QMutexLocker lock(&mutex);
        release = true;
        released.wakeAll();
    }
};

TEST(LikersLookup, onlyTheLatestArticlesLikersShow)
{
    SlowFirstService service;
    QList<QList<Liker>> shown;
    LikersLookup lookup([&service](const QString &id) { return service.fetch(id); },
                        [&shown](const QList<Liker> &likers) { shown.append(likers); });

    lookup.showLikers(QStringLiteral("first"));
    lookup.showLikers(QStringLiteral("second"));
    // "first" is still blocked here, so a single shown list of two likers must be the answer for
    // "second".
    ASSERT_TRUE(test::spinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown.first().size(), 2);
    EXPECT_EQ(shown.first().first().displayName, QStringLiteral("Ann"));

    // The first article's answer comes late and is dropped.
    service.letGo();
    // The predicate is never true, so this only waits its 300 ms, giving the released late answer
    // time to arrive if it were going to be shown.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(shown.size(), 1);

    // No likers, or a lookup forgotten before it answers, show nothing.
    lookup.showLikers(QStringLiteral("nobody"));
    lookup.showLikers(QStringLiteral("third"));
    lookup.forget();
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(shown.size(), 1);
}

} // namespace
} // namespace tavik
