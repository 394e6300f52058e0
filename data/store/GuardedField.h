#pragma once

#include <mutex>
#include <utility>

namespace tavik {

// A field that several threads read and replace: a reader gets a copy taken
// under the field's own lock, so it stays valid when another thread replaces
// the value at once. For a field that needs no lock shared with others.
template<class T> class GuardedField
{
public:
    GuardedField() = default;
    explicit GuardedField(T value)
        : m_value(std::move(value))
    { }
    GuardedField(const GuardedField &) = delete;
    GuardedField &operator=(const GuardedField &) = delete;

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

// The accessors of the records' object fields, which share one lock per
// record: a getter hands back a copy taken under the record's lock.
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
