#pragma once

#include <QString>

namespace tavik {

// The user's labels (folders and tags) are the streams "user/<id>/label/"
// followed by the name. The name is everything after that prefix: the
// service lets a name hold "/" itself ("Rezepte/Küche"), so it is never
// taken as one "/"-separated part, and a stream that merely ends in
// "/label/<x>" (a feed whose address holds it) is no label.
namespace LabelId {

bool isUserLabel(const QString &streamId);
// The name of a user label; null for any other stream id.
QString name(const QString &streamId);

} // namespace LabelId
} // namespace tavik
