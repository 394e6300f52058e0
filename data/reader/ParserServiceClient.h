#pragma once

#include <QString>

namespace tavik {

// What the item parser needs of the reader service client: the signed-in
// user's id (to tell the user's own shares from those of people they follow)
// and the place the stream continuation is reset. The client implements it;
// tests hand in a stub.
class ParserServiceClient
{
public:
    virtual ~ParserServiceClient() = default;

    // The signed-in user's id, or "" when it is not known (may ask the service
    // the first time).
    virtual QString selfUserID() = 0;
    // Stores the continuation the next item-id request continues from; a null
    // string clears it.
    virtual void set_contid(const QString &contid) = 0;
};

} // namespace tavik
