#pragma once

#include <QString>

namespace tavik {

// The reader service's item ids are this prefix followed by 16 lower-case
// hexadecimal digits; an Article's postID is the full form, while the
// "updatedArticleWithID" notification and the articleIDs table carry only the
// digits. Parser, store and sync engine must agree on it, hence one constant.
inline const QString kItemIdPrefix = QStringLiteral("tag:google.com,2005:reader/item/");

} // namespace tavik
