/*
 * Opens remote files and folders and ties each handle to an owner that sends its close. Both open
 * forms pass their pending reply to opened(), which makes an owner only from a handle, so a failed
 * open leaves nothing to close.
 */
#include "sftp/remote_file.h"

#include "error/result.h"

Task<SftpResult<RemoteFile>> RemoteFile::open(
    SftpClient& client, std::string path, std::uint32_t flags, RequestGroup group)
{
    co_return co_await opened(client, client.send_open(path, flags, group));
}

Task<SftpResult<RemoteFile>> RemoteFile::open_dir(SftpClient& client, std::string path, RequestGroup group)
{
    co_return co_await opened(client, client.send_path(sftp::FXP_OPENDIR, path, group));
}

Task<SftpResult<RemoteFile>> RemoteFile::opened(SftpClient& client, PendingReply opening)
{
    auto handle = SftpClient::expect_handle(co_await opening);
    if (!handle)
        co_return std::unexpected(std::move(handle).error());
    co_return RemoteFile(client, std::move(*handle));
}

RemoteFile::~RemoteFile()
{
    if (m_handle)
        (void)close();
}

PendingReply RemoteFile::close()
{
    // Emptying m_handle first keeps the destructor from sending a second close.
    return m_client->send_close(*std::exchange(m_handle, std::nullopt));
}
