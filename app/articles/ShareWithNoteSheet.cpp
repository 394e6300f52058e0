/*
 * Collects the note that goes with sharing one article. The table menu's action stores the article
 * and opens the dialog; Share passes that article and the typed text to ArticleStateActions;
 * Cancel only rejects.
 */
#include "app/articles/ShareWithNoteSheet.h"

#include "reading/ArticleStateActions.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik {

ShareWithNoteSheet::ShareWithNoteSheet(ArticleStateActions &actions, QWidget *window)
    : QDialog(window)
    , m_actions(actions)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QCoreApplication::translate("ShareWithNote", "Share with Note"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QCoreApplication::translate("ShareWithNote", "Note:")));
    m_text = new QPlainTextEdit;
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox;
    // Share is the dialog's default button.
    QPushButton *save = buttons->addButton(QCoreApplication::translate("ShareWithNote", "Share"),
                                           QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    save->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this,
            &ShareWithNoteSheet::shareWithNoteSaveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this,
            &ShareWithNoteSheet::shareWithNoteCancelClicked);
}

void ShareWithNoteSheet::articlesTableMenuShareWithNoteAction(const ArticlePtr &article)
{
    if (!article)
        return;
    // A shared article is unshared at once, with no note asked.
    if (article->shared()) {
        m_actions.markItemAsUnShare(article);
        return;
    }
    // Kept until the next opening, so Share acts on this article even if the selection changed
    // meanwhile.
    m_clickedArticle = article;
    open();
}

void ShareWithNoteSheet::shareWithNoteSaveClicked()
{
    // The text is not cleared after sharing.
    m_actions.markItemAsShareWithNote(m_clickedArticle, m_text->toPlainText());
    accept();
}

void ShareWithNoteSheet::shareWithNoteCancelClicked()
{
    reject();
}

} // namespace tavik
