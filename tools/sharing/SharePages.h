#pragma once

#include "tools/sharing/StandInService.h"

#include <QByteArrayList>
#include <QStringList>

namespace tavik {

// The sharing sites the browser rows open, for the demo: every path of the
// send-to table ("/save", "/submit", "/sharer.php", ...) answers with a small
// page that lists the values it received, the hex-encoded link also read back
// as the link itself. Values are shown as text, never as markup.
class SharePages : public StandInService
{
public:
    SharePages();

    // The paths served, one per distinct browser-row template.
    static QByteArrayList paths();
    // The endpoint names of the browser rows, all served here.
    static QStringList endpointNames();
};

} // namespace tavik
