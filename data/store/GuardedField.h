#pragma once

#include <mutex>

namespace tavik {

// The accessors of the records' object fields: a getter hands back a copy
// taken under the record's lock, so it stays valid when another thread
// replaces the field at once.
template<class T> T guardedGet(std::mutex &mutex, const T &field)
{
    std::lock_guard lock(mutex);
    return field;
}

template<class T> void guardedSet(std::mutex &mutex, T &field, const T &value)
{
    std::lock_guard lock(mutex);
    field = value;
}

} // namespace tavik
