/*
 * Gives loggers a default name taken from their dynamic type. It also guards the formatter with a
 * mutex, so a reader gets its own shared_ptr copy that stays valid while another thread replaces
 * the formatter.
 */
#include "support/logging/DDAbstractLogger.h"

#include "support/logging/DDLogFormatter.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace tavik {

QString DDAbstractLogger::loggerName() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the mangled name is used as is.
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    // "tavik::DDTTYLogger" -> "DDTTYLogger"
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

std::shared_ptr<DDLogFormatter> DDAbstractLogger::formatter() const
{
    std::lock_guard lock(m_formatterMutex);
    return m_formatter;
}

void DDAbstractLogger::setLogFormatter(std::shared_ptr<DDLogFormatter> formatter)
{
    std::lock_guard lock(m_formatterMutex);
    m_formatter = std::move(formatter);
}

} // namespace tavik
