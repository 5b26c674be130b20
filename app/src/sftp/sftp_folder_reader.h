#pragma once

#include "sftp/sftp_client.h"

#include <deque>
#include <string>
#include <vector>

// Reads one open folder with several READDIR requests in flight. A server answers the requests of one
// handle in order, each with the next batch (OpenSSH's holds at most 100 names), so a million entries
// cost a few hundred round trips instead of ten thousand. The depth starts at two, which answers a small
// folder in one round trip, and doubles with each batch. Session thread only; the handle stays the
// caller's to close.
class FolderReader {
public:
    static constexpr std::size_t max_depth = 16;

    FolderReader(SftpClient& client, std::string handle, RequestGroup group = 0);
    FolderReader(FolderReader const&) = delete;
    FolderReader& operator=(FolderReader const&) = delete;

    // The next batch without "." and "..", empty once the folder has no more.
    Task<SftpResult<std::vector<sftp::NameEntry>>> next();

private:
    void top_up();

    SftpClient& m_client;
    std::string m_handle;
    RequestGroup m_group;
    std::deque<PendingReply> m_in_flight;
    std::size_t m_depth = 2;
    // The server said end of folder: nothing more is asked.
    bool m_ended = false;
};
