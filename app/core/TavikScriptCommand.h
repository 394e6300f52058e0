#pragma once

#include <QString>

namespace tavik {

// The command that hands the program a "feed:" address (from the desktop's
// URL handler, the command line or the session bus) and subscribes to the
// web address it stands for.
class TavikScriptCommand
{
public:
    // The web address that a "feed:" parameter stands for: "feed://h/p" and
    // "feed:h/p" give "http://h/p", "feed:https://h/p" keeps https. Empty
    // when the parameter is to be ignored (another scheme, nothing after it).
    static QString addressForParameter(const QString &parameter);
};

} // namespace tavik
