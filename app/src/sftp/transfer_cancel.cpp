#include "sftp/transfer_cancel.h"

#include "sftp/sftp_session.h"

namespace {

// Groups are numbered across sessions, so an id is never used twice.
std::atomic<RequestGroup> next_group = 1;

} // namespace

TransferCancel::TransferCancel(std::weak_ptr<SftpCore> core)
    : m_core(std::move(core))
    , m_group(next_group.fetch_add(1))
{
}

void TransferCancel::cancel()
{
    m_set.store(true);
    if (auto core = m_core.lock())
        core->cancel_requests(m_group);
}
