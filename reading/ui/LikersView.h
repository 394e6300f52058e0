#pragma once

#include "data/parsers/SearchParser.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace tavik {

// The likers of the shown article: "Liked by N persons" and a pop-up with
// the first 50 names. Hidden until a lookup answers. Main thread.
class LikersView : public QWidget
{
    Q_OBJECT

public:
    explicit LikersView(QWidget *parent = nullptr);

    // An empty list changes nothing; otherwise the likers replace the
    // earlier ones and show.
    void showLikersOnMain(const QList<Liker> &likers);
    // A new list: the display goes, the likers stay until the next lookup.
    void hideLikers();
    // A click in the list: the display goes with its likers.
    void clearLikers();

    const QList<Liker> &likersArray() const { return m_likers; }
    QLabel *likersTextField() const { return m_text; }
    QComboBox *likersList() const { return m_list; }

    // The liker at a position of the pop-up; null past its items.
    const Liker *likerAt(int index) const;

signals:
    // A name was chosen in the pop-up.
    void likersPopdownClick(const Liker &liker);

private:
    QLabel *m_text;
    QComboBox *m_list;
    QList<Liker> m_likers;
};

} // namespace tavik
