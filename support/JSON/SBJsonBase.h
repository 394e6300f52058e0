#pragma once

#include "platform/Error.h"

#include <QList>

namespace tavik {

// What the reader and the writer share: the error trace of the last
// operation and the nesting limit. One object serves one operation at a time.
class SBJsonBase
{
public:
    static constexpr unsigned DefaultMaxDepth = 512;

    // The errors of the last operation, innermost first; each one carries the
    // one before it as its underlying error. Empty after a success.
    const QList<Error> &errorTrace() const { return m_errorTrace; }

    unsigned depth() const { return m_depth; }

    // 0 means no limit (nesting is then bounded only by the thread's stack).
    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned maxDepth) { m_maxDepth = maxDepth; }

protected:
    SBJsonBase() = default;
    ~SBJsonBase() = default;

    void clearErrorTrace() { m_errorTrace.clear(); }
    void addError(int code, const QString &message);
    // The outermost error into *error when one is asked for.
    void storeLastError(Error *error) const;

    // Enters one container; false (with the error added) when that goes past
    // maxDepth.
    bool enterContainer();
    void leaveContainer() { --m_depth; }
    void resetDepth() { m_depth = 0; }

private:
    QList<Error> m_errorTrace;
    unsigned m_depth = 0;
    unsigned m_maxDepth = DefaultMaxDepth;
};

} // namespace tavik
