#pragma once

#include "handle/freer.h"

#include <memory>

#include <rfb/rfbclient.h>

// A session's libvncclient client, owned from rfbGetClient to its one rfbClientCleanup, which closes the
// client's descriptor too. Session thread only.
using VncClient = std::unique_ptr<rfbClient, Freer<rfbClientCleanup>>;
