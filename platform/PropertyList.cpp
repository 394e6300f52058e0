/*
 * Front for property lists: write() runs a PropertyListWriter into a fresh array and read() a
 * PropertyListReader over the bytes, and the file forms wrap these in a PrivateSaveFile write and
 * a whole-file read.
 */
#include "platform/PropertyList.h"

#include "platform/PrivateSaveFile.h"
#include "platform/PropertyListReader.h"
#include "platform/PropertyListWriter.h"

#include <QFile>

namespace tavik {

QByteArray PropertyList::write(const QVariant &value)
{
    QByteArray document;
    if (!PropertyListWriter(&document).writeDocument(value))
        return {};
    return document;
}

std::optional<QVariant> PropertyList::read(const QByteArray &document)
{
    return PropertyListReader(document).read();
}

bool PropertyList::writeToFile(const QVariant &value, const QString &path)
{
    const QByteArray document = write(value);
    // An empty array is write()'s only sign of failure, so the file is never touched then.
    if (document.isEmpty())
        return false;
    PrivateSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(document) != document.size()) {
        // Cancelled, the old file keeps its content.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QVariant> PropertyList::readFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(file.readAll());
}

} // namespace tavik
