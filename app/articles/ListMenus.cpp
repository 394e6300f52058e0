/*
 * Builds and owns the list's five menus: Sort By, Layout, the search scope, Columns and Designs.
 * Each item carries an integer in its "tag" property, which the click handlers and refresh methods
 * use to find it. Every click writes its choice into the standard user defaults and then calls a
 * hook so the window applies it. Each menu's aboutToShow refreshes its checks from the defaults or
 * the list's sort, and the Designs menu and the search menu's two submenus are rebuilt there. The
 * menus have no Qt parent and are deleted in the destructor.
 */
#include "app/articles/ListMenus.h"

#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "reading/ListPresentation.h"
#include "reading/ui/PlainText.h"

#include <QAction>
#include <QMenu>

namespace tavik {

namespace {

// The item's tag, as the menus' rules name their items by it.
constexpr const char *kTag = "tag";

// Items built here are always checkable; plain addAction items such as the Folder and Subscription
// entries get a tag but no check mark.
QAction *taggedItem(QMenu *menu, const QString &title, int tag)
{
    QAction *action = menu->addAction(title);
    action->setCheckable(true);
    action->setProperty(kTag, tag);
    return action;
}

// Returns 0 for an action without the property, which is how separators and the Designs items fall
// outside every tag range checked below.
int tagOf(const QAction *action)
{
    return action->property(kTag).toInt();
}

} // namespace

ListMenus::ListMenus(ArticleListModel &list, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_hooks(std::move(hooks))
{
    // The menu has no parent, so the destructor has to delete it.
    m_sortMenu = new QMenu(tr("Sort By"));
    const char *sortTitles[] = { "Unread", "Starred", "Shared", "Liked",       "Enclosures",
                                 "Title",  "Date",    "Author", "Subscription" };
    // Tag n takes title n-1, so tag 1 is Unread and tag 9 is Subscription; sortMenuClicked hands
    // this same numbering to ListPresentation.
    for (int tag = 1; tag <= 9; ++tag) {
        QAction *item = taggedItem(m_sortMenu, tr(sortTitles[tag - 1]), tag);
        connect(item, &QAction::triggered, this, [this, tag] { sortMenuClicked(tag); });
    }
    connect(m_sortMenu, &QMenu::aboutToShow, this, &ListMenus::updateSortMenu);

    m_layoutMenu = new QMenu(tr("Layout"));
    m_previewBelowMenuItem = taggedItem(m_layoutMenu, tr("Preview Below List"), 1);
    m_threecolMenuItem = taggedItem(m_layoutMenu, tr("Three Columns"), 2);
    for (QAction *item : { m_previewBelowMenuItem, m_threecolMenuItem })
        connect(item, &QAction::triggered, this, [this, item] { layoutMenuClicked(tagOf(item)); });
    connect(m_layoutMenu, &QMenu::aboutToShow, this, &ListMenus::updateLayoutMenu);

    m_searchMenu = new QMenu(tr("Search in..."));
    const char *scopeTitles[]
        = { "All Items",   "Read Items",        "Starred Items", "Shared Items",
            "Liked Items", "People You Follow", "Notes" };
    // Scope tags start at 201: tag 203 takes index 2, Starred Items.
    for (int tag = 201; tag <= 207; ++tag) {
        QAction *item = taggedItem(m_searchMenu, tr(scopeTitles[tag - 201]), tag);
        connect(item, &QAction::triggered, this, [this, tag] { setSearchIn(tag); });
    }
    m_searchMenu->addSeparator();
    // Folder (301) and Subscription (302) are neither checkable nor connected;
    // updateSearchScopeMenu hangs a fresh submenu of targets under each.
    m_folderItem = m_searchMenu->addAction(tr("Folder"));
    m_folderItem->setProperty(kTag, 301);
    m_subscriptionItem = m_searchMenu->addAction(tr("Subscription"));
    m_subscriptionItem->setProperty(kTag, 302);
    m_searchMenu->addSeparator();
    // The object names double as defaults keys, each holding 0 or 1 for its search mode.
    m_searchModeL = taggedItem(m_searchMenu, tr("Search Option 1"), 101);
    m_searchModeL->setObjectName(QStringLiteral("searchModeL"));
    m_searchModeR = taggedItem(m_searchMenu, tr("Search Option 2"), 102);
    m_searchModeR->setObjectName(QStringLiteral("searchModeR"));
    for (QAction *item : { m_searchModeL, m_searchModeR }) {
        // The check has flipped by the time the item reports the click.
        connect(item, &QAction::triggered, this,
                [this, item](bool checkedNow) { searchModeChanged(tagOf(item), !checkedNow); });
    }
    connect(m_searchMenu, &QMenu::aboutToShow, this, &ListMenus::updateSearchScopeMenu);

    m_columnsMenu = new QMenu(tr("Columns"));
    m_columnsMenu->setObjectName(QStringLiteral("columnsMenu"));
    const char *columnTitles[] = { "Unread", "Starred", "Shared", "Liked",       "Enclosures",
                                   "Title",  "Date",    "Author", "Subscription" };
    const char *columnItemNames[] = { "columnsRead",  "columnsStarred",   "columnsShared",
                                      "columnsLiked", "columnsEnclosure", "columnsTitle",
                                      "columnsDate",  "columnsAuthor",    "columnsSubscription" };
    // Column tags follow the same 1 to 9 order as the sort tags, and updateColumnsMenu relies on
    // item n-1 holding tag n.
    for (int tag = 1; tag <= 9; ++tag) {
        QAction *item = taggedItem(m_columnsMenu, tr(columnTitles[tag - 1]), tag);
        item->setObjectName(QLatin1String(columnItemNames[tag - 1]));
        // The check has flipped by the time the item reports the click.
        connect(item, &QAction::triggered, this,
                [this, tag](bool checkedNow) { columnsMenuClicked(tag, !checkedNow); });
    }
    connect(m_columnsMenu, &QMenu::aboutToShow, this, &ListMenus::updateColumnsMenu);

    m_stylesMenu = new QMenu(tr("Designs"));
    m_stylesMenu->setObjectName(QStringLiteral("stylesMenu"));
    connect(m_stylesMenu, &QMenu::aboutToShow, this, &ListMenus::updateStylesMenu);
}

// The actions and submenus created inside these menus are their children and are deleted with
// them.
ListMenus::~ListMenus()
{
    delete m_sortMenu;
    delete m_layoutMenu;
    delete m_searchMenu;
    delete m_columnsMenu;
    delete m_stylesMenu;
}

// ListPresentation computes the new sort from the tag and the current sort; an empty result leaves
// both the list and the defaults untouched.
void ListMenus::sortMenuClicked(int tag)
{
    const auto sort = ListPresentation::sortMenuClicked(tag, m_list.sortDescriptor());
    if (!sort)
        return;
    m_list.setSortDescriptor(*sort);
    tableViewSortDescriptorsDidChange();
}

void ListMenus::tableViewSortDescriptorsDidChange()
{
    // sortMenuClicked calls this after it sets the sort; it stores the list's current sort and
    // then asks for a fresh read.
    ListPresentation::storeSort(UserDefaults::standardUserDefaults(), m_list.sortDescriptor());
    if (m_hooks.reloadList)
        m_hooks.reloadList();
}

void ListMenus::layoutMenuClicked(int tag)
{
    // Any other tag is ignored. Tag 2 stores verticaldesign as true and tag 1 stores false, and
    // the defaults are synchronized before the window re-arranges.
    if (tag != 1 && tag != 2)
        return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("verticaldesign"), tag == 2);
    defaults.synchronize();
    if (m_hooks.checkForLayout)
        m_hooks.checkForLayout();
}

void ListMenus::setSearchIn(int tag, const QString &streamId)
{
    // When searchInForTag yields a null string, the passed stream id is stored instead; the folder
    // and subscription entries pass tag 0 together with their stream id.
    const QString scope = ListPresentation::searchInForTag(tag);
    UserDefaults::standardUserDefaults().setString(QStringLiteral("searchIn"),
                                                   scope.isNull() ? streamId : scope);
    if (m_hooks.setSearchfieldText)
        m_hooks.setSearchfieldText();
}

void ListMenus::searchModeChanged(int tag, bool checked)
{
    // Worked case: L is on and R is off, and a click on L gives checked true. L is unchecked and
    // stored as 0; both keys now read 0, so L is checked and stored as 1 again.
    QAction *item = tag == 101 ? m_searchModeL : tag == 102 ? m_searchModeR : nullptr;
    if (!item)
        return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    item->setChecked(!checked);
    defaults.setInteger(item->objectName(), checked ? 0 : 1);
    const QString left = m_searchModeL->objectName();
    const QString right = m_searchModeR->objectName();
    if (defaults.integerForKey(left) == 0 && defaults.integerForKey(right) == 0) {
        item->setChecked(true);
        defaults.setInteger(item->objectName(), 1);
    }
}

void ListMenus::columnsMenuClicked(int tag, bool checked)
{
    // The pre-click check is passed through unchanged, and ListPresentation decides what to store.
    ListPresentation::columnsMenuClicked(UserDefaults::standardUserDefaults(), tag, checked);
    if (m_hooks.applyColumns)
        m_hooks.applyColumns();
}

void ListMenus::selectPreviewDesign(const QString &templateName)
{
    // An empty name changes nothing and calls no hook.
    if (templateName.isEmpty())
        return;
    UserDefaults::standardUserDefaults().setString(QStringLiteral("templateName"), templateName);
    if (m_hooks.designChanged)
        m_hooks.designChanged();
}

void ListMenus::updateColumnsMenu()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QList<QAction *> items = m_columnsMenu->actions();
    for (const ListPresentation::Column &column : ListPresentation::columns()) {
        // value() gives null past the end, and the tag check skips any item whose position does
        // not match its column.
        if (QAction *item = items.value(column.tag - 1); item && tagOf(item) == column.tag)
            item->setChecked(defaults.boolForKey(QLatin1String(column.defaultsKey)));
    }
}

void ListMenus::updateStylesMenu()
{
    const QMap<QString, QString> designs = ListPresentation::designs(
        m_hooks.templateFolders ? m_hooks.templateFolders() : QStringList());
    // When no designs are found, the menu keeps its previous items.
    if (designs.isEmpty())
        return;
    const QString chosen
        = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("templateName"));
    // Cleared after the menu is done with the items (this runs while it shows).
    for (QAction *item : m_stylesMenu->actions()) {
        m_stylesMenu->removeAction(item);
        item->deleteLater();
    }
    for (const QString &name : ListPresentation::designMenuNames(designs)) {
        // Example: a design listed as Classic gets the item data Classic.taviktmpl, and it is
        // checked when the stored templateName equals that.
        const QString templateName = name + QStringLiteral(".taviktmpl");
        QAction *item = m_stylesMenu->addAction(name);
        item->setCheckable(true);
        item->setData(templateName);
        item->setChecked(templateName == chosen);
        connect(item, &QAction::triggered, this,
                [this, templateName] { selectPreviewDesign(templateName); });
    }
}

void ListMenus::updateSortMenu()
{
    const QString key = m_list.sortDescriptor().key;
    // With an empty sort key no item is checked; otherwise only the items whose tag maps to that
    // key are checked.
    for (QAction *item : m_sortMenu->actions())
        item->setChecked(!key.isEmpty() && ListPresentation::sortKeyForTag(tagOf(item)) == key);
}

void ListMenus::updateLayoutMenu()
{
    const bool is3col
        = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("verticaldesign"));
    m_threecolMenuItem->setChecked(is3col);
    m_previewBelowMenuItem->setChecked(!is3col);
}

void ListMenus::updateSearchScopeMenu()
{
    // Only the scope tags 201 to 207 are checked here; Folder, Subscription, the modes and the
    // separators fall outside that range.
    const int checkedTag = ListPresentation::tagForSearchIn(
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("searchIn")));
    for (QAction *item : m_searchMenu->actions()) {
        const int tag = tagOf(item);
        if (tag >= 201 && tag <= 207)
            item->setChecked(tag == checkedTag);
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    for (QAction *item : { m_searchModeL, m_searchModeR })
        item->setChecked(defaults.integerForKey(item->objectName()) != 0);

    // Both submenus are made anew each time: folders and subscriptions change.
    auto *folders = new QMenu(QStringLiteral("searchInFolder"), m_searchMenu);
    const QStringList labels = m_hooks.allLabels ? m_hooks.allLabels() : QStringList();
    for (const ListPresentation::ScopeItem &scope : ListPresentation::searchInFolderItems(labels)) {
        const QString streamId = scope.streamId;
        // Titles pass through PlainText::menuText before becoming item text, and each click stores
        // that row's stream id through setSearchIn with tag 0.
        connect(folders->addAction(PlainText::menuText(scope.title)), &QAction::triggered, this,
                [this, streamId] { setSearchIn(0, streamId); });
    }
    auto *subscriptions = new QMenu(QStringLiteral("searchInSubscriptions"), m_searchMenu);
    const QList<SubscriptionObjectPtr> all
        = m_hooks.allSubscriptions ? m_hooks.allSubscriptions() : QList<SubscriptionObjectPtr>();
    for (const SubscriptionObjectPtr &subscription : all) {
        if (!subscription)
            continue;
        const QString streamId = subscription->idname();
        connect(subscriptions->addAction(PlainText::menuText(subscription->title())),
                &QAction::triggered, this, [this, streamId] { setSearchIn(0, streamId); });
    }
    for (auto [item, menu] :
         { std::pair { m_folderItem, folders }, std::pair { m_subscriptionItem, subscriptions } }) {
        // The old submenu is deleted later rather than now, because the search menu is showing;
        // the new one is parented to the search menu.
        if (QMenu *previous = item->menu())
            previous->deleteLater();
        item->setMenu(menu);
    }
}

} // namespace tavik
