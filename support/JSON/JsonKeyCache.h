#pragma once

#include <QString>
#include <array>
#include <cstring>

namespace tavik {

// Object keys repeat thousands of times in a reader reply ("id", "title",
// "href", ...). Handing out one shared QString per distinct key saves a
// conversion and an allocation per member, and, as much, the matching frees
// when the reply is dropped. A small direct-mapped table: a collision simply
// replaces the entry.
class JsonKeyCache
{
public:
    static constexpr qsizetype MaxKeyLength = 32;

    // The key for UTF-8 bytes that hold no escape.
    QString key(const char *bytes, qsizetype size)
    {
        if (size > MaxKeyLength)
            return QString::fromUtf8(bytes, size);
        Entry &entry = m_entries[slotOf(bytes, size)];
        if (entry.length != size || std::memcmp(entry.bytes, bytes, size_t(size)) != 0) {
            std::memcpy(entry.bytes, bytes, size_t(size));
            entry.length = size;
            entry.text = QString::fromUtf8(bytes, size);
        }
        return entry.text;
    }

private:
    static constexpr size_t SlotCount = 256;

    struct Entry
    {
        char bytes[MaxKeyLength];
        qsizetype length = -1;
        QString text;
    };

    static size_t slotOf(const char *bytes, qsizetype size)
    {
        quint32 hash = 2166136261u; // FNV-1a
        for (qsizetype i = 0; i < size; ++i)
            hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        return hash % SlotCount;
    }

    std::array<Entry, SlotCount> m_entries;
};

} // namespace tavik
