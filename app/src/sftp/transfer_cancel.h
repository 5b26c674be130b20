#pragma once

#include "sftp/sftp_client.h"

#include <atomic>
#include <memory>

class SftpCore;

// A running transfer's cancel flag. Setting it also has the session's thread fail the transfer's
// requests still waiting, so that a frozen server holds the cancel no longer than a reply would take.
class TransferCancel {
public:
    explicit TransferCancel(std::weak_ptr<SftpCore> core);

    // Any thread.
    void cancel();
    bool cancelled() const { return m_set.load(); }
    // The group the transfer's requests are sent in.
    RequestGroup group() const { return m_group; }

private:
    std::atomic<bool> m_set = false;
    std::weak_ptr<SftpCore> m_core;
    RequestGroup m_group;
};
