#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

namespace tavik::test {

// Hands every event of one type that reaches an object to `seen`, as it
// arrives, for as long as the watch lives (and the object does). A test that
// must see a state come and go records it from the events that bring it
// about: a test that looked now and then would miss a state that came and
// went between two looks, as a busy event loop makes it do.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *watched, QEvent::Type type, std::function<void(QEvent *)> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen(event);
        return false;
    }

private:
    const QEvent::Type m_type;
    const std::function<void(QEvent *)> m_seen;
};

} // namespace tavik::test
