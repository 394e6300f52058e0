#pragma once

#include "data/records/Article.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik {

// What the engine asks of the application shell. Every operation runs on the
// main thread except cleanImageCache(), which runs on the cycle's worker.
class ShellPort
{
public:
    virtual ~ShellPort() = default;

    // Whether the account's archives (or a stored sign-in) let the sidebar
    // be built; when not, the shell opens the sign-in sheet and answers false.
    virtual bool checkIfWeHaveStoredData() = 0;
    // The unread total on the launcher badge, the tray and the window title.
    virtual void showUnreadOnIconAndTitle(int count) = 0;
    // Prunes the local image cache (worker thread).
    virtual void cleanImageCache() = 0;
    // The default-feed-reader prompt.
    virtual void checkForDefault() = 0;
    // One user notice; `context` is an archived article (or empty), a click
    // on the notice opens it.
    virtual void growlNotify(const QByteArray &context, const QString &title,
                             const QString &description, const QString &name, int sequence)
        = 0;
    // Whether the main window is shown (not minimised, visible, on this desktop).
    virtual bool isWindowShown() const = 0;
    // The tray's list of the latest unread articles.
    virtual void setLatestUnreadArticles(const QList<ArticlePtr> &articles) = 0;
};

} // namespace tavik
