#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tavik {

// The services of the send-to menus and toolbar, by the tag their actions
// carry (2 to 17). Browser rows open a page of the service with the item in
// its query; account rows go through the service's client.
class SendToServices
{
public:
    SendToServices() = delete;

    enum class Kind { BrowserRow, AccountClient };
    enum class Account { None, Instapaper, Readitlater, Diigo, Evernote };
    // What a browser row's template takes, in order.
    enum class Value { Link, Title, Selection };

    struct Row
    {
        int tag;
        QString name;
        // The toolbar item's name ("deliciousItem" ... "diigoItem").
        QString toolbarItem;
        // English; translated where it is shown.
        QString tooltip;
        Kind kind;
        // Browser rows: the endpoint and the path and query, "%1" ... for the
        // values in order.
        QString endpoint;
        QString pathTemplate;
        QList<Value> values;
        Account account = Account::None;
    };

    static const QList<Row> &rows();
    static std::optional<Row> row(int tag);
};

} // namespace tavik
