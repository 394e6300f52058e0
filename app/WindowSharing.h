#pragma once

#include <QObject>
#include <memory>

class QMainWindow;
class QWebEngineView;

namespace tavik {

class GoogleConnector;
class MainWindowController;
class SendToController;
class SharingActions;
class SharingHostAdapter;
class SharingSheetsWidget;
class TweetController;

// The sharing part of the main window: sheets, controllers and actions, the
// toolbar items and the "Share" menu, the actions' enabled state following
// the list's selection, and the preview's finished loads offered to the
// tweet authorisation.
class WindowSharing : public QObject
{
public:
    struct Parts
    {
        QMainWindow *window = nullptr;
        QWebEngineView *preview = nullptr;
        GoogleConnector *connector = nullptr;
    };

    WindowSharing(Parts parts, std::unique_ptr<SharingHostAdapter> host);
    // Over the window's list, preview and link openers.
    static std::unique_ptr<WindowSharing> forWindow(MainWindowController &controller);
    ~WindowSharing() override;

    // Service items, tweet, mail and share follow whether an article is
    // selected.
    void selectionChanged(bool hasSelectedArticle);

    SharingActions &actions() { return *m_actions; }
    SendToController &sendTo() { return *m_sendTo; }
    TweetController &tweet() { return *m_tweet; }

private:
    void placeActions(QMainWindow *window);

    std::unique_ptr<SharingHostAdapter> m_host;
    std::unique_ptr<SharingSheetsWidget> m_sheets;
    std::unique_ptr<SendToController> m_sendTo;
    std::unique_ptr<TweetController> m_tweet;
    SharingActions *m_actions = nullptr;
};

} // namespace tavik
