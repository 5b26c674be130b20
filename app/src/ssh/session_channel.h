#pragma once

#include "ssh/ssh_connection.h"

// Opens a session channel on a logged-in session; its session thread only. A failure is the library's
// text as it comes; a server that never answers leaves libssh without one, so that failure gets ours.
SshResult<SshChannelHandle> open_session_channel(ssh_session session);
