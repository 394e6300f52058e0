#pragma once

#include "reading/PhotoLookupPort.h"

namespace tavik {

// The photo-page lookups of the sharing services behind the download
// manager's port: reading/ cannot link sharing/, the window links both.
class SharingPhotoLookup : public PhotoLookupPort
{
public:
    QString lookup(PhotoKind kind, const QString &key) override;
};

} // namespace tavik
