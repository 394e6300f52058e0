/*
 * Error-trace and nesting-depth bookkeeping shared by the parser and the writer.
 */
#include "support/JSON/SBJsonBase.h"

#include "support/JSON/JsonValues.h"

#include <QCoreApplication>

namespace tavik {

void SBJsonBase::addError(int code, const QString &message)
{
    // Each new error carries a copy of the previous last error, which carries its own, so the last
    // error holds the whole chain.
    std::shared_ptr<const Error> underlying;
    if (!m_errorTrace.isEmpty())
        underlying = std::make_shared<const Error>(m_errorTrace.constLast());
    m_errorTrace.append(Error(SBJsonErrorDomain, code,
                              { { Error::LocalizedDescriptionKey, message } },
                              std::move(underlying)));
}

void SBJsonBase::storeLastError(Error *error) const
{
    if (error && !m_errorTrace.isEmpty())
        *error = m_errorTrace.constLast();
}

bool SBJsonBase::enterContainer()
{
    // The depth is raised before the test and lowered again on failure. With maxDepth 512, the
    // 512th nested container is accepted, and the 513th fails while the depth stays at 512.
    ++m_depth;
    if (m_maxDepth != 0 && m_depth > m_maxDepth) {
        --m_depth;
        addError(SBJsonTooDeep, QCoreApplication::translate("SBJsonBase", "Nested too deep"));
        return false;
    }
    return true;
}

} // namespace tavik
