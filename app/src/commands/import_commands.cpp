/*
 * Reads a Royal TS document from disk, then either summarises its objects or imports them into the
 * store. Both commands take the same path: a capped read, decoding to text, then parsing into
 * objects, and the first step that fails ends the call with its error. The preview works on the
 * parsed objects alone and takes no store lock.
 */
#include "commands/import_commands.h"

#include "commands/command_row.h"
#include "error/io_error_text.h"
#include "handle/unique_fd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CommandError read_failure(std::string const& path, int error_number)
{
    return CommandError::message(io_error_text(path, error_number));
}

// The cap is applied twice: to the reported size before reading, and to the running total with
// each chunk. Exactly the cap still passes.
std::expected<std::string, CommandError> read_capped(std::string const& path)
{
    // Not blocking on open, so a pipe without a writer cannot hold the UI thread there.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::unexpected(read_failure(path, errno));
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return std::unexpected(read_failure(path, errno));
    // A read-only open of a directory succeeds on Linux, so it is turned away here.
    if (S_ISDIR(status.st_mode))
        return std::unexpected(read_failure(path, EISDIR));
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > royal_size_cap)
        return std::unexpected(CoreError::invalid(std::string(royal_too_large_text)));
    // Only the open needed the non-blocking mode. Left on, a pipe whose writer has sent nothing
    // yet would fail the read with EAGAIN instead of waiting.
    int const flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    std::string bytes;
    if (S_ISREG(status.st_mode))
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 65536> chunk;
    for (;;) {
        auto const got = ::read(fd.get(), chunk.data(), chunk.size());
        // A signal arrived before any byte did; nothing is lost by reading again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(read_failure(path, errno));
        if (got == 0)
            return bytes;
        // Counted as it comes: a file may grow, and devices and pipes have no size.
        if (bytes.size() + static_cast<std::size_t>(got) > royal_size_cap)
            return std::unexpected(CoreError::invalid(std::string(royal_too_large_text)));
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// The vault is checked before the path is opened, so a locked vault reads no file.
CommandResult import_royalts_preview(AppState& state, std::string path)
{
    TRY(state.require_unlocked());
    auto const objects = TRY(load_royal_objects(path));
    return record_reply(serialize_import_preview, summarize_royal_import(objects));
}

// Has no vault check of its own, since run_royal_import starts with one.
CommandResult import_royalts_apply(AppState& state, std::string path, std::optional<std::string> tenant_id,
    std::optional<std::string> credential_id)
{
    return record_reply(
        serialize_import_result, TRY(run_royal_import(state, path, tenant_id, credential_id)));
}

} // namespace

std::expected<std::vector<RoyalObject>, CommandError> load_royal_objects(std::string const& path)
{
    auto bytes = TRY(read_capped(path));
    auto const text = TRY(load_royal_document(std::move(bytes)));
    return TRY(parse_royal_objects(text));
}

std::expected<ImportResult, CommandError> run_royal_import(AppState& state, std::string const& path,
    std::optional<std::string> const& tenant_id, std::optional<std::string> const& credential_id)
{
    TRY(state.require_unlocked());
    auto parsed = TRY(load_royal_objects(path));
    // Taken only after reading and parsing, so a slow file does not hold up other users of the
    // store; held until the import returns.
    auto access = state.lock_store();
    auto const objects = drop_trashed_objects(std::move(parsed));
    return TRY(import_royal_objects(access.store, tenant_id, credential_id, objects));
}

void register_import_commands(CommandTable& table)
{
    using param::local_path;
    using param::optional_text;
    using param::state;
    // Parameters stand in the order of the body's arguments.
    table.add(make_command(
        "import_royalts_preview", CommandKind::Sync, import_royalts_preview, state(), local_path("path")));
    table.add(make_command("import_royalts_apply", CommandKind::Sync, import_royalts_apply, state(),
        local_path("path"), optional_text("tenantId"), optional_text("credentialId")));
}
