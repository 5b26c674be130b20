#pragma once

#include "sftp/remote_file.h"
#include "sftp/sftp_client.h"

#include <deque>
#include <string>
#include <vector>

// Reads one folder: opens it, asks for its entries with several READDIR requests in flight and closes it
// when the reader goes. A server answers the requests of one handle in order, each with the next batch
// (OpenSSH's holds at most 100 names), so a million entries cost a few hundred round trips instead of
// ten thousand. The depth starts at two, which answers a small folder in one round trip, and doubles
// with each batch. The close is not awaited: the server answers in order, so what follows finds the
// folder closed, and a failed close fails nothing read. Session thread only.
class FolderReader {
public:
    static constexpr std::size_t max_depth = 16;
    // A folder of more entries than any real one has is refused; "." and ".." are not counted.
    static constexpr std::size_t max_entries = 2'000'000;

    static Task<SftpResult<FolderReader>> open(SftpClient& client, std::string path, RequestGroup group = 0);

    FolderReader(FolderReader&&) noexcept = default;
    FolderReader(FolderReader const&) = delete;
    FolderReader& operator=(FolderReader const&) = delete;
    FolderReader& operator=(FolderReader&&) = delete;

    // The next batch without "." and "..", empty once the folder has no more; refused once the folder
    // has more than max_entries.
    Task<SftpResult<std::vector<sftp::NameEntry>>> next();

private:
    FolderReader(SftpClient& client, std::string path, RemoteFile folder, RequestGroup group);
    void top_up();

    SftpClient* m_client;
    std::string m_path;
    RemoteFile m_folder;
    RequestGroup m_group;
    std::deque<PendingReply> m_in_flight;
    std::size_t m_depth = 2;
    std::size_t m_count = 0;
    // The server said end of folder: nothing more is asked.
    bool m_ended = false;
};

// All entries of the folder but "." and "..".
Task<SftpResult<std::vector<sftp::NameEntry>>> read_folder(
    SftpClient& client, std::string path, RequestGroup group = 0);
