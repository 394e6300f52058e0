#include "sharing/ui/TweetComposeSheet.h"

#include "sharing/twitter/TweetText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

TweetTextEdit::TweetTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{ }

bool TweetTextEdit::allows(const QString &inserted) const
{
    return TweetText::allowsEdit(toPlainText().size(), inserted.size());
}

namespace {

// What a key adds to the text: Return and Enter (with or without Shift) add a
// line break, Tab a tab, printable keys their text. Deleting, moving and
// shortcuts add nothing; some desktops send a shortcut's letter as its text,
// so Ctrl and Meta mark a shortcut whatever the text says.
QString insertedBy(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\n");
    const QString text = event->text();
    if (text.isEmpty() || event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QString();
    return text.at(0).isPrint() || text.at(0) == QLatin1Char('\t') ? text : QString();
}

} // namespace

void TweetTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString inserted = insertedBy(event);
    if (!inserted.isEmpty() && !allows(inserted)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TweetTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !allows(source->text()))
        return;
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
    m_editor->setPlainText(text);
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
