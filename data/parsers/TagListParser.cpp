#include "data/parsers/TagListParser.h"

#include "data/parsers/ObjectListReply.h"

#include <QList>
#include <algorithm>

namespace tavik {

namespace {

const qsizetype kSortIdLength = 8;

struct SortedTag
{
    QString sortId; // null for a tag the service gave no sort id
    QString tagId;
    bool placed = false;
};

// One entry per sort id, in order of first appearance; a sort id listed twice
// keeps its later tag, as a map from sort id to tag would.
QList<SortedTag> readTags(const QByteArray &utf8)
{
    QList<SortedTag> tags;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &entry : objectListItems(document)) {
        const XmlElement id = entry.firstChildWhere("string", "name", "id");
        if (!id)
            continue;
        const QString sortId = entry.firstChildWhere("string", "name", "sortid").text();
        auto same = std::find_if(tags.begin(), tags.end(), [&](const SortedTag &tag) {
            return !sortId.isNull() && tag.sortId == sortId;
        });
        if (same != tags.end())
            same->tagId = id.text();
        else
            tags.append({ sortId, id.text() });
    }
    return tags;
}

} // namespace

QStringList TagListParser::parseXML(const QByteArray &utf8, const QString &sortString)
{
    m_objects.clear();
    QList<SortedTag> tags = readTags(utf8);

    // A trailing piece shorter than a sort id can match nothing and is ignored.
    for (qsizetype at = 0; at + kSortIdLength <= sortString.size(); at += kSortIdLength) {
        const QString piece = sortString.mid(at, kSortIdLength);
        for (SortedTag &tag : tags) {
            if (!tag.sortId.isNull() && tag.sortId == piece) {
                m_objects.append(tag.tagId);
                tag.placed = true;
                break;
            }
        }
    }

    if (m_objects.isEmpty()) {
        for (const SortedTag &tag : tags)
            m_objects.append(tag.tagId);
        std::sort(m_objects.begin(), m_objects.end());
        return m_objects;
    }
    for (const SortedTag &tag : tags) {
        if (!tag.placed)
            m_objects.append(tag.tagId);
    }
    return m_objects;
}

} // namespace tavik
