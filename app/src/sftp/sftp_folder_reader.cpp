/*
 * Reads a remote folder batch by batch while further READDIR requests are already under way. Each
 * round of next() fills the queue up to the current depth and then awaits the oldest reply, so
 * batches come out in the order they were asked for. An empty batch is the sign of the end, on
 * which read_folder relies when it gathers everything into one vector.
 */
#include "sftp/sftp_folder_reader.h"

#include "sftp/sftp_error.h"
#include "text/grouped_number.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <fmt/format.h>

using namespace sftp;

namespace {

SftpError too_many_entries(std::string_view path)
{
    return sftp_refusal(fmt::format("Der Ordner {} hat mehr als {} Einträge; er wird nicht gelesen.",
        valid_utf8(path), grouped_number(FolderReader::max_entries)));
}

} // namespace

Task<SftpResult<FolderReader>> FolderReader::open(SftpClient& client, std::string path, RequestGroup group)
{
    // The path is passed without a move, since the reader keeps it for the text of a refusal.
    auto folder = co_await RemoteFile::open_dir(client, path, group);
    if (!folder)
        co_return std::unexpected(std::move(folder).error());
    co_return FolderReader(client, std::move(path), std::move(*folder), group);
}

FolderReader::FolderReader(SftpClient& client, std::string path, RemoteFile folder, RequestGroup group)
    : m_client(&client)
    , m_path(std::move(path))
    , m_folder(std::move(folder))
    , m_group(group)
{
}

void FolderReader::top_up()
{
    while (!m_ended && m_in_flight.size() < m_depth)
        m_in_flight.push_back(m_client->send_path(FXP_READDIR, m_folder.handle(), m_group));
}

Task<SftpResult<std::vector<NameEntry>>> FolderReader::next()
{
    while (true) {
        top_up();
        // Reached when next() is called again after the end: top_up sends nothing more, so the
        // answer is empty once more.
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
        // Grows 2, 4, 8, 16 and stays there. After the first batch one request is still in flight,
        // so the next top_up sends three.
        m_depth = std::min(max_depth, m_depth * 2);
        // A batch of only "." and ".." is no end: the folder's names may follow in the next.
        std::erase_if(*batch, [](NameEntry const& entry) { return entry.name == "." || entry.name == ".."; });
        // Counted after "." and ".." are gone: exactly 2,000,000 names pass, one more is refused.
        m_count += batch->size();
        if (m_count > max_entries)
            co_return std::unexpected(too_many_entries(m_path));
        if (!batch->empty())
            co_return std::move(*batch);
    }
}

Task<SftpResult<std::vector<NameEntry>>> read_folder(SftpClient& client, std::string path, RequestGroup group)
{
    auto reader = co_await FolderReader::open(client, std::move(path), group);
    if (!reader)
        co_return std::unexpected(std::move(reader).error());
    std::vector<NameEntry> entries;
    while (true) {
        auto batch = co_await reader->next();
        // A failure midway drops the entries gathered so far; the caller gets the whole folder or
        // an error.
        if (!batch)
            co_return std::unexpected(std::move(batch).error());
        if (batch->empty())
            co_return entries;
        std::ranges::move(*batch, std::back_inserter(entries));
    }
}
