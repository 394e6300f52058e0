/*
 * Gathers what the label sheet and the likers display show: label names read from the store, the
 * label field's text, completions for a typed prefix, and a capped likers list. The functions
 * share no state. Only getAllTagsForPost touches the store, and completion compares names through
 * a private folding that ignores case and combining marks.
 */
#include "reading/ArticleSheets.h"

#include "data/records/LabelId.h"
#include "data/store/SQLiteWrapper.h"

#include <QCoreApplication>

namespace tavik::ArticleSheets {

namespace {

// Runs a one-parameter query and reads each row's first column as an id. Only ids that
// LabelId::isUserLabel accepts have their names appended, and an empty result appends nothing.
void appendLabelNames(QStringList &names, const QString &sql, const QString &parameter)
{
    const EGODatabaseResult result
        = SQLiteWrapper::sharedManager().executeQuery(sql, { parameter });
    for (int i = 0; i < result.count(); ++i) {
        const QString id = result.rowAtIndex(i).stringForColumnIndex(0);
        if (LabelId::isUserLabel(id))
            names.append(LabelId::name(id));
    }
}

// Case folded, with the combining marks of the decomposed form dropped, so
// that "é" and "E" compare equal.
QString folded(const QString &text)
{
    // KD also splits compatibility forms, so a ligature or a full-width letter folds to its plain
    // letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            result.append(c);
    }
    return result.toCaseFolded();
}

} // namespace

QStringList getAllTagsForPost(const QString &postID, const QString &subscription)
{
    if (postID.isNull() || subscription.isNull())
        return {};
    QStringList names;
    appendLabelNames(names,
                     QStringLiteral("SELECT DISTINCT folderID FROM folderIDs where sourceID = ?"),
                     subscription);
    appendLabelNames(names, QStringLiteral("SELECT DISTINCT tagID FROM tagIDs where postID = ?"),
                     postID);
    return names;
}

QString tagTokens(const QStringList &labels)
{
    QString text;
    // Every label gets a trailing comma: ["a", "b"] gives "a,b,", and an empty list gives "".
    for (const QString &label : labels)
        text += label + QLatin1Char(',');
    return text;
}

QStringList labelCompletions(const QStringList &allLabels, const QString &typed)
{
    // An empty `typed` folds to "", which every name starts with, so then every label with a
    // non-null name is offered.
    const QString prefix = folded(typed);
    QStringList completions;
    for (const QString &label : allLabels) {
        const QString name = LabelId::name(label);
        if (!name.isNull() && folded(name).startsWith(prefix))
            completions.append(name);
    }
    return completions;
}

std::optional<LikersDisplay> likersDisplay(const QList<Liker> &likers)
{
    if (likers.isEmpty())
        return std::nullopt;
    LikersDisplay display;
    // The count covers all likers, but the items only the first 50: 70 likers give "Liked by 70
    // persons" and 50 names.
    display.text = QCoreApplication::translate("Likers", "Liked by %1 persons").arg(likers.size());
    for (const Liker &liker : likers.mid(0, MaximumLikerItems))
        display.items.append(liker.displayName);
    return display;
}

} // namespace tavik::ArticleSheets
