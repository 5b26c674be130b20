#include "sftp/transfer_plan.h"

#include "commands/arg_readers.h"
#include "sftp/sftp_error.h"
#include "sftp/sftp_folder_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>

using namespace sftp;

namespace {

using Outcome = std::expected<void, CommandError>;

// STATs of selected files in flight at once while the job list is made.
constexpr std::size_t stats_ahead = 64;

Outcome refusal(std::string text)
{
    return std::unexpected(CommandError::message(std::move(text)));
}

std::string local_join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

} // namespace

std::string sanitized_local_name(std::string_view name)
{
    std::string out(name);
    for (auto& c : out) {
        if (std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    }
    return out;
}

TransferPlan::TransferPlan(
    SftpClient& client, RequestGroup group, TransferDirection direction, std::vector<TransferItem> items)
    : m_client(client)
    , m_group(group)
    , m_direction(direction)
    , m_items(std::move(items))
{
}

TransferItem const* TransferPlan::next_item() const
{
    return m_next < m_items.size() ? &m_items[m_next] : nullptr;
}

Task<Outcome> TransferPlan::add_next()
{
    auto const& item = m_items[m_next++];
    if (m_direction == TransferDirection::Download)
        co_return co_await list_download(item);
    co_return co_await list_upload(item);
}

// From the item being listed on: the items before it are in, and their STATs taken.
void TransferPlan::ask_ahead()
{
    m_asked = std::max(m_asked, m_next - 1);
    for (; m_asked < m_items.size() && m_stats.size() < stats_ahead; ++m_asked) {
        if (!m_items[m_asked].is_dir)
            m_stats.push_back(m_client.send_path(FXP_STAT, m_items[m_asked].src, m_group));
    }
}

Task<Outcome> TransferPlan::list_download(TransferItem const& item)
{
    auto const destination = local_join(item.dst_dir, item.name);
    if (auto checked = check_path(destination, PathSide::Local); !checked)
        co_return refusal(std::move(checked).error());
    if (item.is_dir)
        co_return co_await collect_remote_tree(item.src, destination);
    ask_ahead();
    auto stat = std::move(m_stats.front());
    m_stats.pop_front();
    auto attrs = SftpClient::expect_attrs(co_await stat);
    // Never opened: opening a FIFO on the server blocks its request queue.
    if (attrs && attrs->is_special())
        co_return refusal(not_regular_text(item.src));
    m_jobs.push_back({ item.src, destination, attrs ? attrs->size.value_or(0) : 0 });
    co_return Outcome {};
}

Task<Outcome> TransferPlan::list_upload(TransferItem const& item)
{
    auto const destination = remote_join(item.dst_dir, item.name);
    if (item.is_dir)
        co_return co_await collect_local_tree(item.src, destination);
    // A link to a folder is skipped; a link to a file counts with its target. A source that cannot
    // be looked at, or is no plain file, fails when it is opened, with the text of that failure.
    struct stat info { };
    if (stat(item.src.c_str(), &info) != 0) {
        m_jobs.push_back({ item.src, destination, 0 });
        co_return Outcome {};
    }
    if (S_ISDIR(info.st_mode))
        co_return Outcome {};
    m_jobs.push_back(
        { item.src, destination, S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0 });
    co_return Outcome {};
}

Task<Outcome> TransferPlan::collect_remote_tree(std::string remote, std::string local)
{
    std::error_code error;
    std::filesystem::create_directories(local, error);
    if (error)
        co_return refusal(path_error(local, error.value()));
    auto entries = co_await read_folder(m_client, remote, m_group);
    if (!entries)
        co_return std::unexpected(sftp_error_text(std::move(entries).error(), remote));
    for (auto const& entry : *entries) {
        if (!is_one_component(entry.name))
            co_return std::unexpected(bad_name_error(entry.name));
        auto const remote_child = remote_join(remote, entry.name);
        auto const local_child = local_join(local, sanitized_local_name(entry.name));
        if (auto checked = check_path(local_child, PathSide::Local); !checked)
            co_return refusal(std::move(checked).error());
        if (entry.attrs.is_dir()) {
            auto walked = co_await collect_remote_tree(remote_child, local_child);
            if (!walked)
                co_return walked;
            continue;
        }
        if (entry.attrs.is_link()) {
            // Links to folders are not followed; a link whose target cannot be read is skipped.
            auto target = co_await m_client.stat(remote_child, m_group);
            if (!target || target->is_dir() || target->is_special())
                continue;
            m_jobs.push_back({ remote_child, local_child, target->size.value_or(0) });
            continue;
        }
        // Pipes, sockets and devices are skipped as on upload: opening them on the server may block.
        if (entry.attrs.is_special())
            continue;
        m_jobs.push_back({ remote_child, local_child, entry.attrs.size.value_or(0) });
    }
    co_return Outcome {};
}

Task<Outcome> TransferPlan::collect_local_tree(std::string local, std::string remote)
{
    auto exists = co_await m_client.stat(remote, m_group);
    if (!exists) {
        auto made = co_await m_client.mkdir(remote, m_group);
        if (!made)
            co_return std::unexpected(sftp_error_text(std::move(made).error(), remote));
    }
    DIR* folder = opendir(local.c_str());
    if (!folder)
        co_return refusal(path_error(local, errno));
    std::vector<std::string> names;
    while (auto const* entry = readdir(folder)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(folder);
    for (auto const& name : names) {
        auto const local_child = local_join(local, name);
        auto const remote_child = remote_join(remote, name);
        // lstat first: a linked folder is never walked into, so link cycles cannot loop.
        struct stat info { };
        if (lstat(local_child.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            auto walked = co_await collect_local_tree(local_child, remote_child);
            if (!walked)
                co_return walked;
            continue;
        }
        if (S_ISLNK(info.st_mode) && (stat(local_child.c_str(), &info) != 0 || S_ISDIR(info.st_mode)))
            continue;
        // Pipes, sockets and devices are skipped like links to folders: reading them may never end.
        if (!S_ISREG(info.st_mode))
            continue;
        m_jobs.push_back({ local_child, remote_child, static_cast<std::uint64_t>(info.st_size) });
    }
    co_return Outcome {};
}
