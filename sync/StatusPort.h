#pragma once

#include "sync/StatusLineState.h"

namespace tavik {

// The status line's widgets. Main thread only.
class StatusPort
{
public:
    virtual ~StatusPort() = default;
    virtual void applyStatusLine(const StatusLineState &state) = 0;
};

} // namespace tavik
