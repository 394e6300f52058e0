#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavik {

// The compose sheet's editor: every edit of its text, however it came in
// (keys with any modifiers, paste, drops, input methods), passes the
// tweet's edit rule or is taken back.
class TweetTextEdit : public QPlainTextEdit
{
public:
    explicit TweetTextEdit(QWidget *parent = nullptr);

    // The program's own text, taken whole; the rule judges what the user
    // does with it.
    void setTweetText(const QString &text);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool allows(const QString &inserted) const;
    void judgeChange();
    void takeBack();
    void rememberCursor();
    void restoreCursor();

    // The text as last accepted, and the cursor over it.
    QString m_accepted;
    int m_anchor = 0;
    int m_position = 0;
    // Between the document's change and its end: cursor moves describe a
    // text not yet judged.
    bool m_changing = false;
    // Our own edits: the program's text and a refused edit taken back.
    bool m_trusted = false;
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
