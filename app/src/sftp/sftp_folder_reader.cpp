#include "sftp/sftp_folder_reader.h"

using namespace sftp;

FolderReader::FolderReader(SftpClient& client, std::string handle, RequestGroup group)
    : m_client(client)
    , m_handle(std::move(handle))
    , m_group(group)
{
}

void FolderReader::top_up()
{
    while (!m_ended && m_in_flight.size() < m_depth)
        m_in_flight.push_back(m_client.send_path(FXP_READDIR, m_handle, m_group));
}

Task<SftpResult<std::vector<NameEntry>>> FolderReader::next()
{
    while (true) {
        top_up();
        if (m_in_flight.empty())
            co_return std::vector<NameEntry> {};
        auto batch = SftpClient::expect_names(co_await m_in_flight.front());
        m_in_flight.pop_front();
        // The requests after it are answered with the end too; their replies find no one and are dropped.
        if ((!batch && batch.error().is_status(FX_EOF)) || (batch && batch->empty())) {
            m_ended = true;
            m_in_flight.clear();
            co_return std::vector<NameEntry> {};
        }
        if (!batch)
            co_return std::unexpected(std::move(batch).error());
        m_depth = std::min(max_depth, m_depth * 2);
        // A batch of only "." and ".." is no end: the folder's names may follow in the next.
        std::erase_if(*batch, [](NameEntry const& entry) { return entry.name == "." || entry.name == ".."; });
        if (!batch->empty())
            co_return std::move(*batch);
    }
}
