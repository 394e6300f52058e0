#include "data/records/LabelId.h"

namespace tavik::LabelId {

namespace {

const QString UserPrefix = QStringLiteral("user/");
const QString LabelPart = QStringLiteral("/label/");

// Where the name begins; -1 when the id is no user label.
qsizetype nameStart(const QString &streamId)
{
    if (!streamId.startsWith(UserPrefix))
        return -1;
    // The user id is one part: the first "/" after it must begin "/label/".
    const qsizetype idEnd = streamId.indexOf(QLatin1Char('/'), UserPrefix.size());
    if (idEnd < 0 || QStringView(streamId).mid(idEnd, LabelPart.size()) != LabelPart)
        return -1;
    return idEnd + LabelPart.size();
}

} // namespace

bool isUserLabel(const QString &streamId)
{
    return nameStart(streamId) >= 0;
}

QString name(const QString &streamId)
{
    const qsizetype start = nameStart(streamId);
    return start < 0 ? QString() : streamId.mid(start);
}

} // namespace tavik::LabelId
