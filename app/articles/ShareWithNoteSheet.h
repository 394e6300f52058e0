#pragma once

#include "data/records/Article.h"

#include <QDialog>

class QPlainTextEdit;

namespace tavik {

class ArticleStateActions;

// The window-modal sheet in which the user writes the note that goes with a
// share. The note field keeps its last text between openings.
class ShareWithNoteSheet : public QDialog
{
    Q_OBJECT

public:
    ShareWithNoteSheet(ArticleStateActions &actions, QWidget *window);

    // An article already shared is unshared without the sheet; any other
    // one opens it.
    void articlesTableMenuShareWithNoteAction(const ArticlePtr &article);
    void shareWithNoteSaveClicked();
    void shareWithNoteCancelClicked();

    QPlainTextEdit *shareWithNoteText() const { return m_text; }
    ArticlePtr clickedArticle() const { return m_clickedArticle; }

private:
    ArticleStateActions &m_actions;
    QPlainTextEdit *m_text = nullptr;
    ArticlePtr m_clickedArticle;
};

} // namespace tavik
