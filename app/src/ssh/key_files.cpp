#include "ssh/key_files.h"

#include "error/io_error_text.h"
#include "handle/unique_fd.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t scan_limit = 65535;
constexpr std::size_t read_limit = 65536;

constexpr std::array<std::string_view, 4> not_keys { "config", "known_hosts", "known_hosts.old",
    "authorized_keys" };

// Invalid UTF-8 becomes U+FFFD, one per byte that cannot start a character.
std::string lossy_text(std::string_view bytes)
{
    std::string out;
    while (!bytes.empty()) {
        auto const valid = valid_utf8_length(bytes);
        out.append(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (bytes.empty())
            break;
        out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(1);
    }
    return out;
}

enum class ReadFailure { None, TooBig, System };

struct FileRead {
    ReadFailure failure = ReadFailure::None;
    int error = 0;
};

// Reads a regular file of at most `limit` bytes into `text`; the descriptor is opened without
// waiting, so a FIFO cannot block.
FileRead read_regular(char const* path, std::size_t limit, int extra_flags, std::string& text)
{
    UniqueFd fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags));
    if (!fd)
        return { ReadFailure::System, errno };
    struct stat info { };
    if (fstat(fd.get(), &info) != 0)
        return { ReadFailure::System, errno };
    if (S_ISDIR(info.st_mode))
        return { ReadFailure::System, EISDIR };
    if (!S_ISREG(info.st_mode))
        return { ReadFailure::System, EINVAL };
    if (static_cast<std::size_t>(info.st_size) > limit)
        return { ReadFailure::TooBig, 0 };
    text.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < text.size()) {
        auto const got = read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            wipe_string(text);
            return { ReadFailure::System, errno };
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // A file that grew since fstat is still held to the limit.
    if (filled > limit) {
        wipe_string(text);
        return { ReadFailure::TooBig, 0 };
    }
    text.resize(filled);
    return {};
}

bool looks_like_private_key(std::string_view text)
{
    return text.find("PRIVATE KEY-----") != std::string_view::npos
        || text.starts_with("PuTTY-User-Key-File-");
}

bool is_candidate_name(std::string const& name)
{
    return !name.ends_with(".pub") && std::ranges::find(not_keys, name) == not_keys.end();
}

} // namespace

std::optional<fs::path> ssh_folder()
{
    for (char const* variable : { "USERPROFILE", "HOME" }) {
        char const* value = std::getenv(variable);
        if (value && *value && is_valid_utf8(value))
            return fs::path(value) / ".ssh";
    }
    return std::nullopt;
}

std::vector<KeyFile> find_private_keys(fs::path const& folder)
{
    std::vector<KeyFile> found;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return found;
    for (auto const& entry : entries) {
        std::error_code entry_error;
        // Links, folders, FIFOs, sockets and devices are never opened.
        auto const status = entry.symlink_status(entry_error);
        if (entry_error || status.type() != fs::file_type::regular)
            continue;
        auto const size = entry.file_size(entry_error);
        if (entry_error || size > scan_limit)
            continue;
        auto const name = entry.path().filename().string();
        if (!is_candidate_name(name))
            continue;
        std::string text;
        auto const read = read_regular(entry.path().c_str(), scan_limit, O_NOFOLLOW, text);
        bool const keep
            = read.failure == ReadFailure::None && is_valid_utf8(text) && looks_like_private_key(text);
        wipe_string(text);
        if (keep)
            found.push_back({ lossy_text(name), lossy_text(entry.path().string()) });
    }
    std::ranges::stable_sort(found, {}, &KeyFile::name);
    return found;
}

std::expected<SecretString, CommandError> read_key_file(std::string const& path)
{
    auto const refused
        = [&](int error) { return std::unexpected(CommandError::message(io_error_text(path, error))); };
    std::string text;
    auto const read = read_regular(path.c_str(), read_limit, 0, text);
    if (read.failure == ReadFailure::TooBig)
        return std::unexpected(CommandError::message("Die Datei ist zu groß für einen Schlüssel."));
    if (read.failure == ReadFailure::System)
        return refused(read.error);
    if (!is_valid_utf8(text)) {
        wipe_string(text);
        return refused(EILSEQ);
    }
    return SecretString::take(text);
}
