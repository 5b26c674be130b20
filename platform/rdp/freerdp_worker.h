#pragma once

#include "rdp/freerdp_config.h"
#include "rdp/freerdp_session.h"

#include <memory>
#include <thread>

// Worker thread: connects with the configuration, runs the session until it ends or the UI stops it,
// and reports its course as control events. The worker is libfreerdp's only caller for its session.
void run_freerdp_worker(std::shared_ptr<FreeRdpSession> session, FreeRdpConfig config);

// UI thread: makes a stopped worker's FreeRDP calls return at once, also a connect under way. True when
// that connect has no socket to cut yet.
bool interrupt_freerdp_worker(FreeRdpSession& session);

// Joins a released control's worker on a thread of its own: a connect may hang for long, and the UI
// thread must not wait for it. With socket_to_cut it first cuts the connect's socket once FreeRDP has
// one. join_freerdp_workers waits for these.
void reap_freerdp_worker(std::shared_ptr<FreeRdpSession> session, std::thread worker, bool socket_to_cut);
