#include "sftp/sftp_remote_ops.h"

#include "commands/command_result.h"
#include "records/file_entry.h"
#include "sftp/sftp_folder_reader.h"
#include "text/grouped_number.h"

#include <deque>
#include <fmt/format.h>

using namespace sftp;

namespace {

void answer(Responder& responder, CommandResult result)
{
    respond_result(responder, std::move(result));
}

// `subject`: the path or paths the command named, for the error's text.
void answer_error(Responder& responder, SftpError error, std::string_view subject)
{
    answer(responder, std::unexpected(sftp_error_text(std::move(error), subject)));
}

std::string rename_subject(std::string const& from, std::string const& to)
{
    return fmt::format("{} → {}", valid_utf8(from), valid_utf8(to));
}

// Bounds of a recursive removal: a server may show a tree without end.
constexpr std::size_t max_delete_depth = 256;
constexpr std::size_t max_delete_entries = 4'000'000;
// Removals of a folder's files sent before the first answer is awaited.
constexpr std::size_t removals_in_flight = 256;

CommandError delete_refused(std::string text)
{
    return CommandError::message(fmt::format("Löschen abgebrochen: {}", text));
}

CommandError too_many_removals()
{
    return delete_refused(fmt::format("mehr als {} Einträge.", grouped_number(max_delete_entries)));
}

// Removes the path and everything below it; links are examined themselves, never followed. `visited`
// counts the entries of the whole removal.
Task<std::expected<void, CommandError>> remove_remote_path(
    SftpClient& client, std::string path, std::size_t depth, std::size_t& visited)
{
    if (++visited > max_delete_entries)
        co_return std::unexpected(too_many_removals());
    auto attrs = co_await client.lstat(path);
    if (!attrs)
        co_return std::unexpected(sftp_error_text(std::move(attrs).error(), path));
    if (!attrs->is_dir()) {
        auto removed = co_await client.remove(path);
        if (!removed)
            co_return std::unexpected(sftp_error_text(std::move(removed).error(), path));
        co_return std::expected<void, CommandError> {};
    }
    if (depth >= max_delete_depth)
        co_return std::unexpected(delete_refused(
            fmt::format("{} liegt mehr als {} Ordnerebenen tief.", valid_utf8(path), max_delete_depth)));
    auto entries = co_await read_folder(client, path);
    if (!entries)
        co_return std::unexpected(sftp_error_text(std::move(entries).error(), path));
    // The listing's attributes are those of the entries themselves (not of link targets), so what is
    // no folder is removed at once, many at a time: a folder of a million files takes no million
    // round trips. An entry without a type is looked at on its own.
    std::deque<std::pair<std::string, PendingReply>> removals;
    auto settle_one = [&]() -> Task<std::expected<void, CommandError>> {
        auto removed = SftpClient::expect_status(co_await removals.front().second);
        auto removed_path = std::move(removals.front().first);
        removals.pop_front();
        if (!removed)
            co_return std::unexpected(sftp_error_text(std::move(removed).error(), removed_path));
        co_return std::expected<void, CommandError> {};
    };
    for (auto const& entry : *entries) {
        if (!is_one_component(entry.name))
            co_return std::unexpected(bad_name_error(entry.name));
        auto child_path = remote_join(path, entry.name);
        if (entry.attrs.permissions && !entry.attrs.is_dir()) {
            if (++visited > max_delete_entries)
                co_return std::unexpected(too_many_removals());
            auto pending = client.send_path(FXP_REMOVE, child_path);
            removals.emplace_back(std::move(child_path), std::move(pending));
            if (removals.size() >= removals_in_flight) {
                if (auto settled = co_await settle_one(); !settled)
                    co_return settled;
            }
            continue;
        }
        auto child = co_await remove_remote_path(client, std::move(child_path), depth + 1, visited);
        if (!child)
            co_return child;
    }
    while (!removals.empty()) {
        if (auto settled = co_await settle_one(); !settled)
            co_return settled;
    }
    auto removed = co_await client.rmdir(path);
    if (!removed)
        co_return std::unexpected(sftp_error_text(std::move(removed).error(), path));
    co_return std::expected<void, CommandError> {};
}

} // namespace

std::string mode_text(std::uint32_t mode, bool is_link, bool is_dir)
{
    std::string text(10, '-');
    text[0] = is_link ? 'l' : is_dir ? 'd' : '-';
    constexpr char marks[3] = { 'r', 'w', 'x' };
    for (int bit = 8; bit >= 0; --bit) {
        if (mode & (1u << bit))
            text[static_cast<std::size_t>(9 - bit)] = marks[(8 - bit) % 3];
    }
    return text;
}

namespace {

// One batch of a listing as its JSON entries, appended to `out`; the links' targets are asked together.
Task<Result<void>> write_listing_batch(
    SftpClient& client, std::string const& path, std::vector<NameEntry>& batch, std::string& out)
{
    std::vector<FileEntry> listing;
    std::vector<std::optional<std::uint32_t>> modes;
    listing.reserve(batch.size());
    std::vector<std::pair<std::size_t, PendingReply>> link_stats;
    for (auto& entry : batch) {
        // A name that is not one path component cannot be addressed safely; it is left out.
        if (!is_one_component(entry.name))
            continue;
        FileEntry file;
        file.path = remote_join(path, entry.name);
        file.is_link = entry.attrs.is_link();
        file.is_dir = entry.attrs.is_dir();
        file.size = entry.attrs.size.value_or(0);
        if (entry.attrs.mtime)
            file.modified = std::int64_t(*entry.attrs.mtime) * 1000;
        if (file.is_link)
            link_stats.emplace_back(listing.size(), client.send_path(FXP_STAT, file.path, foreground_group));
        file.name = std::move(entry.name);
        listing.push_back(std::move(file));
        modes.push_back(entry.attrs.permissions);
    }
    for (auto& [index, pending] : link_stats) {
        auto target = SftpClient::expect_attrs(co_await pending);
        listing[index].is_dir = target && target->is_dir();
    }
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (modes[i])
            listing[i].permissions = mode_text(*modes[i], listing[i].is_link, listing[i].is_dir);
        if (out.size() > 1)
            out += ',';
        if (auto written = write_file_entry(out, listing[i]); !written)
            co_return written;
    }
    co_return Result<void> {};
}

} // namespace

// The listing is written batch by batch, so that what the folder holds is kept once, as the reply's
// text, and never also as entries. It is answered before the folder's close is.
Task<void> sftp_list_task(SharedSftpConnection connection, std::string path, Responder responder)
{
    auto& client = connection->core().client();
    auto reader = co_await FolderReader::open(client, path, foreground_group);
    if (!reader) {
        answer_error(responder, std::move(reader).error(), path);
        co_return;
    }
    std::string text = "[";
    while (true) {
        auto batch = co_await reader->next();
        if (!batch) {
            answer_error(responder, std::move(batch).error(), path);
            co_return;
        }
        if (batch->empty())
            break;
        if (auto written = co_await write_listing_batch(client, path, *batch, text); !written) {
            answer(
                responder, std::unexpected(CommandError::message("JSON error: " + written.error().detail())));
            co_return;
        }
    }
    text += ']';
    answer(responder, std::move(text));
}

Task<void> sftp_realpath_task(SharedSftpConnection connection, std::string path, Responder responder)
{
    auto canonical = co_await connection->core().client().realpath(path);
    if (!canonical) {
        answer_error(responder, std::move(canonical).error(), path);
        co_return;
    }
    answer(responder, json_reply(*canonical));
}

Task<void> sftp_mkdir_task(SharedSftpConnection connection, std::string path, Responder responder)
{
    auto made = co_await connection->core().client().mkdir(path);
    if (!made) {
        answer_error(responder, std::move(made).error(), path);
        co_return;
    }
    answer(responder, unit_reply());
}

Task<void> sftp_rename_task(
    SharedSftpConnection connection, std::string from, std::string to, Responder responder)
{
    auto renamed = co_await connection->core().client().rename(from, to);
    if (!renamed) {
        answer_error(responder, std::move(renamed).error(), rename_subject(from, to));
        co_return;
    }
    answer(responder, unit_reply());
}

Task<void> sftp_replace_task(
    SharedSftpConnection connection, std::string from, std::string to, Responder responder)
{
    auto& client = connection->core().client();
    // Each await is a statement of its own: g++ 12 freed the error of an await inside a conditional
    // operator twice.
    SftpResult<void> renamed;
    if (client.offers("posix-rename@openssh.com"))
        renamed = co_await client.posix_rename(from, to);
    else
        renamed = co_await client.rename(from, to);
    if (!renamed) {
        answer_error(responder, std::move(renamed).error(), rename_subject(from, to));
        co_return;
    }
    answer(responder, unit_reply());
}

Task<void> sftp_delete_task(
    SharedSftpConnection connection, std::vector<std::string> paths, Responder responder)
{
    auto& client = connection->core().client();
    std::size_t visited = 0;
    for (auto& path : paths) {
        auto removed = co_await remove_remote_path(client, std::move(path), 0, visited);
        if (!removed) {
            answer(responder, std::unexpected(std::move(removed).error()));
            co_return;
        }
    }
    answer(responder, unit_reply());
}
