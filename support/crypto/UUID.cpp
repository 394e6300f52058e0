#include "support/crypto/UUID.h"

#include <QUuid>

namespace tavik {

QString stringWithNewUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace tavik
