#pragma once

#include <QString>

namespace tavik {

// What the download manager asks of the window. Main thread only.
class DownloadShellPort
{
public:
    virtual ~DownloadShellPort() = default;
    // One user notice without article data, sequence 0.
    virtual void growlNotify(const QString &title, const QString &description, const QString &name)
        = 0;
    // A transfer began: the downloads window comes forward.
    virtual void conditionalShowDownloadsWindow() = 0;
};

} // namespace tavik
