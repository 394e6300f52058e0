/*
 * Keeps observers in one map per name plus one map for every name, all keyed by a growing token,
 * and delivers each post synchronously on the posting thread. postNotification collects the
 * matching observers under the shared mutex, then calls each one without the lock while counting
 * it as running. removeObserver unlinks the observer, marks it removed and waits on
 * callbackFinished until only the calls further up its own thread's stack are left. Observers tied
 * to a context hold a weak reference to the state, so a context destroyed after the state is gone
 * removes nothing.
 */
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <algorithm>
#include <map>
#include <vector>

namespace tavik {

namespace {

struct Observer
{
    NotificationCenter::ObserverToken token = 0;
    QString name;
    QVariant objectFilter;
    NotificationCenter::Callback callback;
    QMetaObject::Connection contextConnection;
    // Guarded by State::mutex.
    int running = 0;
    // Set once, under the lock; a post that collected the observer earlier sees it and skips the
    // call.
    bool removed = false;
};

using ObserverPtr = std::shared_ptr<Observer>;
// Tokens grow with every addition, so a map keyed by token iterates in the
// order the observers were added.
using ObserverMap = std::map<NotificationCenter::ObserverToken, ObserverPtr>;

// The callbacks running on this thread, innermost last. A removal from
// inside a callback must not wait for the very calls that are further up its
// own stack.
thread_local std::vector<const Observer *> t_runningHere;

bool matches(const Observer &observer, const QVariant &object)
{
    // An invalid filter accepts every object; otherwise QVariant equality decides, so a filter of
    // "42" accepts only a posted "42".
    return !observer.objectFilter.isValid() || observer.objectFilter == object;
}

} // namespace

struct NotificationCenter::State
{
    QMutex mutex;
    QWaitCondition callbackFinished;
    // Pre-incremented, so the first token is 1 and 0 is never handed out.
    ObserverToken lastToken = 0;
    QHash<QString, ObserverMap> byName;
    ObserverMap anyName;
    // Lookup for removal; the same observer also sits in byName or anyName.
    QHash<ObserverToken, ObserverPtr> byToken;
};

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{ }

NotificationCenter::~NotificationCenter()
{
    // Context connections hold only a weak reference to the state; cutting
    // them keeps a late context destruction from reaching a dead centre.
    QMutexLocker locker(&m_state->mutex);
    for (const ObserverPtr &observer : std::as_const(m_state->byToken))
        QObject::disconnect(observer->contextConnection);
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Allocated and never deleted, so there is no destruction order at exit to depend on.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(const QString &name,
                                                                  const QVariant &objectFilter,
                                                                  Callback callback)
{
    return addObserver(nullptr, name, objectFilter, std::move(callback));
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(QObject *context,
                                                                  const QString &name,
                                                                  const QVariant &objectFilter,
                                                                  Callback callback)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->objectFilter = objectFilter;
    observer->callback = std::move(callback);

    ObserverToken token;
    {
        QMutexLocker locker(&m_state->mutex);
        token = ++m_state->lastToken;
        observer->token = token;
        (name.isEmpty() ? m_state->anyName : m_state->byName[name]).emplace(token, observer);
        m_state->byToken.insert(token, observer);
    }

    // The connection is made after the lock is released, so another thread may already have
    // removed the token; the removed check below then cuts the new connection instead of storing
    // it.
    if (context) {
        std::weak_ptr<State> weakState = m_state;
        QMetaObject::Connection connection
            = QObject::connect(context, &QObject::destroyed, [this, weakState, token] {
                  if (auto state = weakState.lock())
                      removeObserver(token);
              });
        QMutexLocker locker(&m_state->mutex);
        if (observer->removed)
            QObject::disconnect(connection);
        else
            observer->contextConnection = connection;
    }
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    QMutexLocker locker(&m_state->mutex);
    // take makes a second removal of the same token find nothing and return.
    const ObserverPtr observer = m_state->byToken.take(token);
    if (!observer)
        return;
    observer->removed = true;
    if (observer->name.isEmpty()) {
        m_state->anyName.erase(token);
    } else {
        auto list = m_state->byName.find(observer->name);
        if (list != m_state->byName.end()) {
            list->erase(token);
            // An emptied list is dropped, so byName holds only names that still have observers.
            if (list->empty())
                m_state->byName.erase(list);
        }
    }
    QObject::disconnect(observer->contextConnection);

    // A callback that removes itself on its own thread gives running 1 and ownCalls 1, so there is
    // no wait; if another thread also runs it, running is 2 and the wait lasts until that call
    // ends.
    const auto ownCalls = std::count(t_runningHere.begin(), t_runningHere.end(), observer.get());
    while (observer->running > ownCalls)
        m_state->callbackFinished.wait(&m_state->mutex);
}

bool NotificationCenter::isInCallbackOnThisThread()
{
    return !t_runningHere.empty();
}

void NotificationCenter::postNotification(const QString &name, const QVariant &object,
                                          const QVariantMap &userInfo)
{
    postNotification(Notification { name, object, userInfo });
}

void NotificationCenter::postNotification(const Notification &notification)
{
    // Observers are collected first and called without the lock, so that a
    // callback can post, add and remove freely.
    std::vector<ObserverPtr> targets;
    {
        QMutexLocker locker(&m_state->mutex);
        const auto named = m_state->byName.constFind(notification.name);
        auto a = m_state->anyName.cbegin();
        const auto aEnd = m_state->anyName.cend();
        if (named != m_state->byName.cend()) {
            for (const auto &[token, observer] : *named) {
                // A merge by token keeps the order of addition: any-name tokens 1 and 4 with named
                // tokens 2 and 3 give the order 1, 2, 3, 4.
                for (; a != aEnd && a->first < token; ++a) {
                    if (matches(*a->second, notification.object))
                        targets.push_back(a->second);
                }
                if (matches(*observer, notification.object))
                    targets.push_back(observer);
            }
        }
        // Any-name observers added after the last named one, or all of them when the name has no
        // list.
        for (; a != aEnd; ++a) {
            if (matches(*a->second, notification.object))
                targets.push_back(a->second);
        }
    }

    for (const ObserverPtr &observer : targets) {
        {
            QMutexLocker locker(&m_state->mutex);
            if (observer->removed)
                continue;
            ++observer->running;
        }
        // The destructor runs even when the callback throws, so running and t_runningHere stay
        // balanced.
        struct FinishCall
        {
            State &state;
            Observer &observer;
            ~FinishCall()
            {
                t_runningHere.pop_back();
                QMutexLocker locker(&state.mutex);
                --observer.running;
                // Only a removed observer can have a remover waiting on it.
                if (observer.removed)
                    state.callbackFinished.wakeAll();
            }
        };
        // Pushed before the call, so a removal nested inside the callback counts this call as its
        // own.
        t_runningHere.push_back(observer.get());
        FinishCall finish { *m_state, *observer };
        observer->callback(notification);
    }
}

} // namespace tavik
