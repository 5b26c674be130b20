#pragma once

#include "net/session_cut.h"
#include "state/registry.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// The shared registries of the session subsystems. Their entry types belong to those subsystems,
// which define them; the registries only hold shared references to them.
class TermInputSender;
class SftpConnection;
class PartialJournal;
class TransferCancel;
class VncCommandSender;
class WebSessionView;
class HostKeyAnswer;

// Session id -> the sender of the terminal session's input channel.
using Terms = Registry<std::shared_ptr<TermInputSender>>;

// Threads still running that the program's end waits for: it ends their sessions first.
struct ThreadTally {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
};

// Session id -> the open SFTP connection; transfer id -> its cancel flag. One mutex per map.
struct SftpSessions {
    // This run's journal of partial files, set by the SFTP start before any command runs and unchanged
    // after it.
    std::shared_ptr<PartialJournal const> journal;
    Registry<std::shared_ptr<SftpConnection>> sessions;
    Registry<std::shared_ptr<TransferCancel>> transfers;
    // Session id -> the cut of an open still under way, which sftp_close cuts so that the open ends its
    // handshake, or closes its connection instead of registering it.
    Registry<SharedSessionCut> opening;
};

// Session id -> the sender of the VNC session's command channel.
using VncSessions = Registry<std::shared_ptr<VncCommandSender>>;

// Session id -> the session's child web view (touched on the UI thread only).
using WebSessions = Registry<std::shared_ptr<WebSessionView>>;

// Session id -> the one-shot sender of the answer to a host-key question.
using HostKeyPrompts = Registry<std::shared_ptr<HostKeyAnswer>>;
