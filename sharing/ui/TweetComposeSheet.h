#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavik {

// The compose sheet's editor: every way text gets in (typing, paste, drops,
// input methods) passes the tweet's edit rule first.
class TweetTextEdit : public QPlainTextEdit
{
public:
    explicit TweetTextEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool allows(const QString &inserted) const;
};

// The window-modal compose sheet: text, counter, include-link check box,
// Tweet, Cancel and a busy indicator.
class TweetComposeSheet : public QDialog
{
public:
    struct Handlers
    {
        std::function<QString(const QString &text, bool include)> showUrl;
        std::function<void(const QString &text)> tweet;
        std::function<void()> cancel;
    };

    TweetComposeSheet(QWidget *window, Handlers handlers);

    void setTweetText(const QString &text);
    QString tweetText() const;
    // While a send is on its way: the indicator shows and Tweet waits.
    void setBusy(bool busy);

    TweetTextEdit *editor() const { return m_editor; }
    QCheckBox *includeLinkBox() const { return m_includeLink; }
    QLabel *counter() const { return m_counter; }

private:
    void updateCounter();

    Handlers m_handlers;
    TweetTextEdit *m_editor;
    QLabel *m_counter;
    QCheckBox *m_includeLink;
    QProgressBar *m_progress;
    QPushButton *m_tweet;
};

} // namespace tavik
