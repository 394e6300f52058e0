#pragma once

#include <QtGlobal>
#include <algorithm>
#include <optional>

namespace tavik {

// A stamp says the lists it covers showed everything the service had up to
// it, and the next pass asks only for what came later. A list read ahead
// shows the service as it was when the list went out, which may be long
// before the pass comes to the step that takes the stamp: such a stamp is
// taken no later than the earliest of those lists went out, so that the next
// pass asks again for whatever reached the service meanwhile. Lists the pass
// sent itself go out after the stamp's step began, as they always did, and
// leave the stamp where it is.
class StampCover
{
public:
    // A list of the stamp's that was read ahead, sent at `sentAt` (Unix
    // seconds); none for one the pass sent itself.
    void cover(std::optional<qint64> sentAt)
    {
        if (sentAt)
            m_earliest = m_earliest ? std::min(*m_earliest, *sentAt) : *sentAt;
    }
    // The stamp for a step that began at `now`.
    qint64 stampAt(qint64 now) const { return m_earliest ? std::min(now, *m_earliest) : now; }

private:
    std::optional<qint64> m_earliest;
};

} // namespace tavik
