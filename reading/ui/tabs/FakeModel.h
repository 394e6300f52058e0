#pragma once

#include "data/records/Article.h"

#include <QPointer>
#include <QString>

namespace tavik {

class TabWebViewController;

// What one web tab is: the address it was opened with (it never follows
// navigation), the article it shows if any, and its controller. The tab
// bar reads the busy flag for its spinner.
struct FakeModel
{
    bool isProcessing = false;
    QString iconName;
    QString url;
    ArticlePtr article;
    int objectCount = 0;
    bool isEdited = false;
    QPointer<TabWebViewController> twv;

    TabWebViewController *getTwv() const { return twv; }
};

} // namespace tavik
