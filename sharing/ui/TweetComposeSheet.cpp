#include "sharing/ui/TweetComposeSheet.h"

#include "sharing/twitter/TweetText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tavik {

TweetTextEdit::TweetTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The document hears every edit, whatever made it: which keys type
    // depends on the desktop's layout, the input method and the character,
    // and no guess from the key event holds for all of them. A change is
    // judged once it is complete.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_trusted)
            m_changing = true;
    });
    connect(document(), &QTextDocument::contentsChanged, this, &TweetTextEdit::judgeChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TweetTextEdit::rememberCursor);
    connect(this, &QPlainTextEdit::selectionChanged, this, &TweetTextEdit::rememberCursor);
}

void TweetTextEdit::setTweetText(const QString &text)
{
    {
        const QScopedValueRollback<bool> trusted(m_trusted, true);
        setPlainText(text);
    }
    m_accepted = document()->toRawText();
    rememberCursor();
}

bool TweetTextEdit::allows(const QString &inserted) const
{
    return TweetText::allowsEdit(toPlainText().size(), inserted.size());
}

void TweetTextEdit::rememberCursor()
{
    if (m_changing || m_trusted)
        return;
    const QTextCursor cursor = textCursor();
    m_anchor = cursor.anchor();
    m_position = cursor.position();
}

void TweetTextEdit::judgeChange()
{
    if (m_trusted)
        return;
    m_changing = false;
    // The raw text keeps what the plain text rewrites (a no-break space
    // stays one), so that taking an edit back restores it unit for unit.
    const QString now = document()->toRawText();
    // Steps left to redo mean an undo (or a redo with more to come): every
    // other edit clears them. It returns to text accepted before, since a
    // refused edit never stays in the history.
    if (document()->availableRedoSteps() > 0 || TweetText::allowsChange(m_accepted, now)) {
        m_accepted = now;
        rememberCursor();
        return;
    }
    takeBack();
}

void TweetTextEdit::takeBack()
{
    const QScopedValueRollback<bool> trusted(m_trusted, true);
    QTextDocument *text = document();
    // Undoing takes the refused edit out of the history, so that redo
    // cannot bring it back. Typing merges into one undo step with the keys
    // typed before it; what of them the step takes along is put back below,
    // as a step of its own.
    if (text->isUndoRedoEnabled() && text->availableUndoSteps() > 0)
        text->undo();
    const QString now = text->toRawText();
    qsizetype head = 0;
    while (head < now.size() && head < m_accepted.size() && now[head] == m_accepted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < now.size() - head && tail < m_accepted.size() - head
           && now[now.size() - 1 - tail] == m_accepted[m_accepted.size() - 1 - tail])
        ++tail;
    QTextCursor restore(text);
    restore.setPosition(int(head));
    restore.setPosition(int(now.size() - tail), QTextCursor::KeepAnchor);
    restore.insertText(m_accepted.sliced(head, m_accepted.size() - head - tail));
    text->clearUndoRedoStacks(QTextDocument::RedoStack);
    restoreCursor();
}

void TweetTextEdit::restoreCursor()
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TweetTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Refused before it is laid out: a pasted book would take long to show
    // only to be taken back. A drop has moved the cursor to its place
    // already.
    if (source && source->hasText() && !allows(source->text())) {
        restoreCursor();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void TweetTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !allows(event->commitString())) {
        // Keep the preedit state consistent, commit nothing.
        QInputMethodEvent empty(QString(), {});
        QPlainTextEdit::inputMethodEvent(&empty);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

TweetComposeSheet::TweetComposeSheet(QWidget *window, Handlers handlers)
    : QDialog(window)
    , m_handlers(std::move(handlers))
    , m_editor(new TweetTextEdit(this))
    , m_counter(new QLabel(this))
    , m_includeLink(new QCheckBox(tr("Include short link"), this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("tweetThisPanel"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Tweet"));
    m_editor->setObjectName(QStringLiteral("tweetThisTextView"));
    m_counter->setObjectName(QStringLiteral("tweetThisCharacters"));
    m_includeLink->setObjectName(QStringLiteral("tweetThisIncShortUrlButton"));
    m_progress->setObjectName(QStringLiteral("tweetThisProgress"));
    m_progress->setRange(0, 0);
    m_progress->setVisible(false);
    // The first text carries the link.
    m_includeLink->setChecked(true);
    // The desktop substitutes its metric twin when the face is missing.
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(14);
    m_editor->setFont(font);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, Qt::black);
    m_editor->setPalette(palette);

    auto *buttons = new QDialogButtonBox(this);
    m_tweet = buttons->addButton(tr("Tweet"), QDialogButtonBox::AcceptRole);
    m_tweet->setObjectName(QStringLiteral("tweetThisTweetButton"));
    QPushButton *cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("tweetThisCancelButton"));

    auto *row = new QHBoxLayout;
    row->addWidget(m_includeLink);
    row->addStretch();
    row->addWidget(m_counter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { updateCounter(); });
    connect(m_includeLink, &QCheckBox::toggled, this, [this](bool on) {
        if (m_handlers.showUrl)
            setTweetText(m_handlers.showUrl(tweetText(), on));
    });
    connect(m_tweet, &QPushButton::clicked, this, [this] {
        if (m_handlers.tweet)
            m_handlers.tweet(tweetText());
    });
    // Escape and the close button cancel as the button does.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_handlers.cancel)
            m_handlers.cancel();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TweetComposeSheet::setTweetText(const QString &text)
{
    m_editor->setTweetText(text);
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
    updateCounter();
}

QString TweetComposeSheet::tweetText() const
{
    return m_editor->toPlainText();
}

void TweetComposeSheet::setBusy(bool busy)
{
    m_progress->setVisible(busy);
    // A second click would post the same words again.
    m_tweet->setEnabled(!busy);
}

void TweetComposeSheet::updateCounter()
{
    m_counter->setText(QString::number(m_editor->toPlainText().size()));
}

} // namespace tavik
