#pragma once

#include "sftp/sftp_client.h"

#include <optional>
#include <string>
#include <string_view>

// An open remote file or folder: its handle is closed when the owner goes, on every exit, unless
// close() sent that already. The close goes outside every group, so a cancel cannot keep it from
// being sent. Session thread.
class RemoteFile {
public:
    // OPEN of a file with the flags and empty attributes.
    static Task<SftpResult<RemoteFile>> open(
        SftpClient& client, std::string path, std::uint32_t flags, RequestGroup group);
    // OPENDIR of a folder.
    static Task<SftpResult<RemoteFile>> open_dir(SftpClient& client, std::string path, RequestGroup group);
    // Takes the handle of an open request already sent.
    static Task<SftpResult<RemoteFile>> opened(SftpClient& client, PendingReply opening);

    RemoteFile(RemoteFile&& other) noexcept
        : m_client(other.m_client)
        , m_handle(std::exchange(other.m_handle, std::nullopt))
    {
    }
    RemoteFile(RemoteFile const&) = delete;
    RemoteFile& operator=(RemoteFile const&) = delete;
    RemoteFile& operator=(RemoteFile&&) = delete;
    ~RemoteFile();

    std::string_view handle() const { return *m_handle; }
    // Sends the close now; awaiting its answer is the caller's choice.
    PendingReply close();

private:
    RemoteFile(SftpClient& client, std::string handle)
        : m_client(&client)
        , m_handle(std::move(handle))
    {
    }

    SftpClient* m_client;
    std::optional<std::string> m_handle;
};
