#pragma once

#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <functional>

class QAction;
class QMenuBar;

namespace tavik {

// The Help menu: the keyboard-shortcut page in a window of its own and the
// product's home page in the browser (an address fixed at build time; the
// item is hidden without one).
class HelpCommands : public QObject
{
    Q_OBJECT

public:
    HelpCommands(QMenuBar *menuBar, std::function<void(const QUrl &)> openURLInDefaultBrowser,
                 QObject *parent = nullptr);
    ~HelpCommands() override;

    static QUrl homePage();

    void showHomePage();
    void shortcutsHelp();

    QAction *homePageItem() const { return m_homePageItem; }
    QTextBrowser *helpWindow() const { return m_helpWindow; }

private:
    std::function<void(const QUrl &)> m_openURLInDefaultBrowser;
    QAction *m_homePageItem = nullptr;
    QPointer<QTextBrowser> m_helpWindow;
};

} // namespace tavik
