#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
class QWebEngineView;

namespace tavik {

// The window-modal authorisation sheet: the service's own page in a web view
// on a private profile of its own (an empty cookie jar for each sheet).
// Certificate errors end the load; new windows go to the default browser.
// Cancel ends it with 0; the controller ends it with 100.
class TwitterAuthSheet : public QDialog
{
public:
    using LoadFinished = std::function<void(const QUrl &url)>;
    using OpenExternally = std::function<void(const QUrl &url)>;

    TwitterAuthSheet(QWidget *window, LoadFinished loadFinished, OpenExternally openExternally);
    ~TwitterAuthSheet() override;

    void load(const QUrl &url);
    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
};

} // namespace tavik
