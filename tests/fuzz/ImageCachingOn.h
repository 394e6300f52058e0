#pragma once

#include "platform/UserDefaults.h"

namespace tavik::fuzz {

// The Atom targets read with image caching on, so that the image scans of
// the entries' HTML run too; set once per process.
inline void turnImageCachingOn()
{
    static const bool on = [] {
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), true);
        return true;
    }();
    (void)on;
}

} // namespace tavik::fuzz
