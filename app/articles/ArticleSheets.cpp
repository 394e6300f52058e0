/*
 * Builds the window-modal one-line sheets that edit an article's tags or add a comment, and
 * carries out their Save. Each open call builds a sheet with lineSheet and keeps it in m_sheet.
 * The sheet's accepted signal passes the typed text to the matching Save method. Each Save starts
 * a named flow in m_flows that asks the connector on a worker. Only a successful reply comes back
 * to the main thread through MainThread::runSync, guarded by a QPointer in case this object was
 * destroyed. Tag changes then update the article's labels, optionally the sidebar's tag section
 * and the engine's tag set, and the database.
 */
#include "app/articles/ArticleSheets.h"

#include "app/core/SubscriptionRules.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/ArtComment.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/JSON/SBJson.h"
#include "sync/Sidebar.h"
#include "sync/SyncEngine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace tavik {

namespace {

// A window-modal sheet with one line and Save/Cancel; Save hands the text on.
QDialog *lineSheet(QWidget *parent, const QString &name, const QString &label, const QString &text,
                   std::function<void(const QString &)> save)
{
    auto *sheet = new QDialog(parent);
    sheet->setObjectName(name);
    // The sheet deletes itself when closed, which also nulls the QPointer m_sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *line = new QLineEdit(text, sheet);
    line->setObjectName(name + QStringLiteral("Text"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, sheet);
    auto *layout = new QFormLayout(sheet);
    layout->addRow(label, line);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // Only an accepted sheet calls save; Cancel drops the text.
    QObject::connect(sheet, &QDialog::accepted, sheet, [line, save] { save(line->text()); });
    return sheet;
}

} // namespace

ArticleSheets::ArticleSheets(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{ }

void ArticleSheets::openEditTagsSheet(const ArticlePtr &article)
{
    if (!article)
        return;
    QDialog *sheet = lineSheet(
        m_parts.window, QStringLiteral("editTagsPanel"), tr("Tags:"),
        article->labels()->toList().join(QStringLiteral(", ")),
        [this, article](const QString &text) { editTagsPanelSaveClicked(article, text); });
    // m_sheet holds only the latest sheet and becomes null once that sheet closes.
    m_sheet = sheet;
    // open() shows the sheet window-modally and returns at once; the result arrives through the
    // accepted connection.
    sheet->open();
}

void ArticleSheets::openCommentSheet(const ArticlePtr &article)
{
    if (!article)
        return;
    QDialog *sheet = lineSheet(
        m_parts.window, QStringLiteral("commentsPanel"), tr("Comment:"), QString(),
        [this, article](const QString &text) { commentsPanelSaveClicked(article, text); });
    m_sheet = sheet;
    sheet->open();
}

QString ArticleSheets::tagId(const QString &name) const
{
    QString user = m_parts.connector->selfUserID();
    // With an empty user id and name "News", the result is "user/-/label/News".
    if (user.isEmpty())
        user = QStringLiteral("-");
    return QStringLiteral("user/%1/label/%2").arg(user, name);
}

void ArticleSheets::editTagsPanelSaveClicked(const ArticlePtr &article, const QString &tokens)
{
    // The current labels are diffed against the split tokens. An unchanged set makes no request.
    const auto change = SubscriptionRules::tagChanges(article->labels()->toList(),
                                                      SubscriptionRules::splitTags(tokens));
    if (change.added.isEmpty() && change.removed.isEmpty())
        return;
    // The connector's shared pointer is copied into the lambda, so the worker keeps it alive.
    auto connector = m_parts.connector;
    QPointer<ArticleSheets> self(this);
    m_flows.start(QStringLiteral("editTags"), [connector, self, article, change] {
        // A failed request returns without touching the article, the sidebar or the database.
        if (!connector->editTagsForPost(article, change.added, change.removed))
            return;
        MainThread::runSync([self, article, change] {
            if (self)
                self->applyTagChanges(article, change.added, change.removed);
        });
    });
}

void ArticleSheets::applyTagChanges(const ArticlePtr &article, const QStringList &added,
                                    const QStringList &removed)
{
    // Removals are applied before additions to the article's label list.
    for (const QString &name : removed)
        article->labels()->removeAll(name);
    for (const QString &name : added)
        article->labels()->append(name);
    SyncEngine &engine = *m_parts.engine;
    if (!added.isEmpty()) {
        if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("sidebaritems4"))) {
            // known collects the ids of the existing children of sidebar node "4" and every
            // subscription's categories. A name whose id is already there gets no new sidebar
            // child.
            QSet<QString> known;
            for (const SidebarNodePtr &node :
                 m_parts.sidebar->getChildrenForNode(QStringLiteral("4")))
                known.insert(node->nodeKey());
            for (const SubscriptionObjectPtr &subscription : engine.state().allSubscriptions()) {
                for (const QString &cat : subscription->cats())
                    known.insert(cat);
            }
            QSet<QString> tags = engine.state().allTags();
            for (const QString &name : added) {
                const QString id = tagId(name);
                if (known.contains(id))
                    continue;
                // The id is added to known right away, so a name repeated in added creates one
                // child only.
                known.insert(id);
                m_parts.sidebar->addChild(
                    QStringLiteral("4"), id, name,
                    SidebarIcon::resource(QStringLiteral("labelmenu"), QStringLiteral("png")),
                    m_parts.tagAction, m_parts.actionTarget);
                tags.insert(id);
            }
            // The tag set is written back once after the loop, then the notification asks for the
            // sidebar to be rebuilt.
            engine.state().setAllTags(tags);
            NotificationCenter::defaultCenter().postNotification(
                QStringLiteral("wouldyoureloadsidebarplease"));
        }
        // Database rows are added whether or not the sidebar part above ran.
        for (const QString &name : added)
            engine.addTagToDB(name, article->postID());
    }
    bool reload = false;
    for (const QString &name : removed) {
        engine.removeTagFromDB(name, article->postID());
        // A reload is needed when a removed tag is the feed being shown. For example, removing
        // "News" while currentFeed is tagId("News").
        reload = reload || tagId(name) == engine.state().currentFeed();
    }
    if (reload && m_parts.reloadList)
        m_parts.reloadList();
}

void ArticleSheets::commentsPanelSaveClicked(const ArticlePtr &article, const QString &text)
{
    // Empty text makes no request.
    if (text.isEmpty())
        return;
    auto connector = m_parts.connector;
    QPointer<ArticleSheets> self(this);
    m_flows.start(QStringLiteral("addComment"), [connector, self, article, text] {
        // Both keys must be in the reply, or the comment is silently dropped.
        const QVariantMap reply = JSONValue(connector->addComment(article, text)).toMap();
        if (!reply.contains(QStringLiteral("commentId"))
            || !reply.contains(QStringLiteral("plainContent")))
            return;
        MainThread::runSync([self, article, reply] {
            if (!self)
                return;
            auto comment = std::make_shared<ArtComment>();
            comment->setCommentID(reply.value(QStringLiteral("commentId")).toString());
            comment->setCommentStr(reply.value(QStringLiteral("plainContent")).toString());
            // Shown as the user's own at once; the data keeps the service's word.
            comment->setCommentUser(QStringLiteral("you"));
            comment->setCommentUserID(QStringLiteral("you"));
            // The list is copied, extended and set back whole.
            QList<ArtCommentPtr> comments = article->comments();
            comments.append(comment);
            article->setComments(comments);
        });
    });
}

} // namespace tavik
