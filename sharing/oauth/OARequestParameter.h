#pragma once

#include "sharing/oauth/OAuthSigner.h"

namespace tavik {

// One request parameter, its value decoded.
using OARequestParameter = OAuthSigner::Parameter;

} // namespace tavik
