#include "sftp/transfer_cancel.h"

namespace {

// Groups are numbered across sessions, so an id is never used twice.
std::atomic<RequestGroup> next_group = 1;

} // namespace

TransferCancel::TransferCancel(FailRequests fail_requests)
    : m_fail_requests(std::move(fail_requests))
    , m_group(next_group.fetch_add(1))
{
}

void TransferCancel::cancel()
{
    m_set.store(true);
    m_fail_requests(m_group);
}
