/*
 * Shows an article's likers as a plain-text label beside a combo box of names, and emits
 * likersPopdownClick with the Liker behind a chosen entry. The list given to showLikersOnMain is
 * kept so that positions in the combo box map back to likers, and ArticleSheets::likersDisplay
 * supplies both the label text and the items.
 */
#include "reading/ui/LikersView.h"

#include "reading/ArticleSheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace tavik {

LikersView::LikersView(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
    , m_list(new QComboBox(this))
{
    setObjectName(QStringLiteral("likersView"));
    m_text->setObjectName(QStringLiteral("likersTextField"));
    // Plain text, so a name from the service is never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_list->setObjectName(QStringLiteral("likersList"));
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_text);
    row->addWidget(m_list);
    connect(m_list, &QComboBox::activated, this, [this](int index) {
        if (const Liker *liker = likerAt(index))
            emit likersPopdownClick(*liker);
    });
    // Starts hidden until a lookup brings likers.
    hideLikers();
}

void LikersView::showLikersOnMain(const QList<Liker> &likers)
{
    const auto display = ArticleSheets::likersDisplay(likers);
    // When likersDisplay gives nothing, the earlier likers and the view stay as they were.
    if (!display)
        return;
    m_likers = likers;
    m_text->setText(display->text);
    m_list->clear();
    m_list->addItems(display->items);
    m_text->show();
    m_list->show();
    show();
}

void LikersView::hideLikers()
{
    m_text->hide();
    m_list->hide();
    hide();
}

void LikersView::clearLikers()
{
    m_likers.clear();
    hideLikers();
}

const Liker *LikersView::likerAt(int index) const
{
    // Checked against both lists, so an entry with no stored liker behind it gives null and emits
    // nothing.
    if (index < 0 || index >= m_likers.size() || index >= m_list->count())
        return nullptr;
    return &m_likers.at(index);
}

} // namespace tavik
