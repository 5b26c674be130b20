#pragma once

#include "sftp/request_group.h"

#include <atomic>
#include <functional>

// A running transfer's cancel flag. Setting it also fails the transfer's requests still waiting (through
// `fail_requests`, which reaches the session's thread), so that a frozen server holds the cancel no
// longer than a reply would take.
class TransferCancel {
public:
    using FailRequests = std::function<void(RequestGroup)>;

    explicit TransferCancel(FailRequests fail_requests);

    // Any thread.
    void cancel();
    bool cancelled() const { return m_set.load(); }
    // The group the transfer's requests are sent in.
    RequestGroup group() const { return m_group; }

private:
    std::atomic<bool> m_set = false;
    FailRequests m_fail_requests;
    RequestGroup m_group;
};
