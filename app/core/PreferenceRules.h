#pragma once

#include <QList>
#include <QString>

namespace tavik {

// What the preferences window shows for each user-set default and what a
// change of it sets off at once. Pure, so that the table is tested headless.
class PreferenceRules
{
public:
    PreferenceRules() = delete;

    enum class Kind {
        // "YES"/"NO".
        Check,
        // A decimal number between `minimum` and `maximum`.
        Number,
        // One of `choices`, stored as its index or, where the row has
        // `values`, as the value at that index.
        Choice,
    };

    struct Row
    {
        const char *key;
        Kind kind;
        // Untranslated label.
        const char *label;
        int minimum = 0;
        int maximum = 0;
        QList<const char *> choices = {};
        QList<int> values = {};
        // Whether a stored value picks what a choice's value picks; null:
        // only the same value does.
        bool (*sameChoice)(qint64 stored, qint64 value) = nullptr;
    };

    // The rows in the order the window shows them.
    static const QList<Row> &rows();

    enum class Effect {
        None,
        // Posts "preferencesyourstuffitemschanged".
        YourStuffItems,
        // Shows the restart hint, once per opening.
        FolderItems,
        // The restart alert, then "preferencesShowStatusIcon".
        DockIcon,
        // Posts "preferencesShowBadge".
        Badge,
        // Posts "preferencesShowStatusIconColorNumber".
        StatusIconLook,
    };
    static Effect effectOf(const QString &key);

    // The entry a stored value shows as (-1: none) and the value an entry
    // stores.
    static int choiceIndex(const Row &row, qint64 stored);
    static qint64 choiceValue(const Row &row, int index);

    // "%1 %2": the family and the point size truncated to a whole number.
    static QString fontSample(const QString &family, double pointSize);
    // The stored size of a chosen font: truncated, never below 1.
    static int storedFontSize(double pointSize);
};

} // namespace tavik
