#include "data/parsers/TagListParser.h"

#include "data/parsers/ObjectListReply.h"

#include <QHash>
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
// keeps its later tag, as a map from sort id to tag would. `bySortId` is that
// map, pointing into the list.
struct TagsRead
{
    QList<SortedTag> tags;
    QHash<QString, qsizetype> bySortId;
};

TagsRead readTags(const QByteArray &utf8)
{
    TagsRead read;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &entry : objectListItems(document)) {
        const XmlElement id = entry.firstChildWhere("string", "name", "id");
        if (!id)
            continue;
        const QString sortId = entry.firstChildWhere("string", "name", "sortid").text();
        if (!sortId.isNull()) {
            const auto same = read.bySortId.constFind(sortId);
            if (same != read.bySortId.constEnd()) {
                read.tags[*same].tagId = id.text();
                continue;
            }
            read.bySortId.insert(sortId, read.tags.size());
        }
        read.tags.append({ sortId, id.text() });
    }
    return read;
}

} // namespace

QStringList TagListParser::parseXML(const QByteArray &utf8, const QString &sortString)
{
    m_objects.clear();
    TagsRead read = readTags(utf8);
    QList<SortedTag> &tags = read.tags;

    // A trailing piece shorter than a sort id can match nothing and is ignored.
    for (qsizetype at = 0; at + kSortIdLength <= sortString.size(); at += kSortIdLength) {
        const auto found = read.bySortId.constFind(sortString.mid(at, kSortIdLength));
        if (found == read.bySortId.constEnd())
            continue;
        SortedTag &tag = tags[*found];
        m_objects.append(tag.tagId);
        tag.placed = true;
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
