#include "sftp/partial_journal.h"

#include "sftp/own_file_removal.h"
#include "sftp/partial_record_text.h"
#include "sftp/path_folder.h"
#include "sftp/sftp_error.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <sodium.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folder_name = "sftp-teile";
constexpr std::string_view partial_ending = ".vantorel-part";
// The names in the journal folder: "<run>.lauf" is a run's lock, "<run>.<token>.<where>" a record of
// that run (where: "lokal", or the hash of its server), ".neu" after it while the record is written,
// "beiseite.<token>" a record that could not be read.
constexpr std::string_view lock_ending = ".lauf";
constexpr std::string_view local_where = "lokal";
constexpr std::string_view unfinished_ending = ".neu";
constexpr std::string_view set_aside_prefix = "beiseite.";
constexpr std::size_t token_size = 16;
constexpr std::size_t server_hash_size = 32;

std::string hex_of(std::span<unsigned char const> bytes)
{
    std::string text;
    for (auto const byte : bytes)
        text += fmt::format("{:02x}", byte);
    return text;
}

std::string random_token()
{
    std::array<unsigned char, token_size / 2> random {};
    randombytes_buf(random.data(), random.size());
    return hex_of(random);
}

bool is_hex(std::string_view text, std::size_t size)
{
    return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A server's records are told from the others' by their names, so that a connection reads only its own.
std::string server_hash(std::string_view server)
{
    std::array<unsigned char, server_hash_size / 2> hash {};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<unsigned char const*>(server.data()),
        server.size(), nullptr, 0);
    return hex_of(hash);
}

struct EntryName {
    enum class Kind { Lock, Record, Unfinished, SetAside, Other };
    Kind kind = Kind::Other;
    std::string run;
    std::string token;
    std::string where;
};

EntryName entry_name(std::string_view name)
{
    using Kind = EntryName::Kind;
    if (name.starts_with(set_aside_prefix) && is_hex(name.substr(set_aside_prefix.size()), token_size))
        return { Kind::SetAside, {}, {}, {} };
    if (name.ends_with(lock_ending) && is_hex(name.substr(0, name.size() - lock_ending.size()), token_size))
        return { Kind::Lock, std::string(name.substr(0, token_size)), {}, {} };
    bool const unfinished = name.ends_with(unfinished_ending);
    if (unfinished)
        name.remove_suffix(unfinished_ending.size());
    if (name.size() < 2 * token_size + 3 || name[token_size] != '.' || name[2 * token_size + 1] != '.')
        return {};
    auto const run = name.substr(0, token_size);
    auto const token = name.substr(token_size + 1, token_size);
    auto const where = name.substr(2 * token_size + 2);
    if (!is_hex(run, token_size) || !is_hex(token, token_size)
        || (where != local_where && !is_hex(where, server_hash_size)))
        return {};
    return { unfinished ? Kind::Unfinished : Kind::Record, std::string(run), std::string(token),
        std::string(where) };
}

std::string record_name(std::string_view run, std::string_view token, std::string_view where)
{
    return fmt::format("{}.{}.{}", run, token, where);
}

// The path of the file with every link in its folder resolved, so that its removal need follow none.
std::optional<std::string> path_without_links(std::string const& path)
{
    std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(folder_of(path).c_str(), nullptr), &std::free);
    if (!folder)
        return std::nullopt;
    std::string resolved(folder.get());
    if (resolved != "/")
        resolved += '/';
    return resolved + path.substr(path.rfind('/') + 1);
}

// A path the server can take in a REMOVE: absolute, with no NUL (which ends OpenSSH's sftp-server) and
// of a partial file. Its length is one a transfer sent, since only a whole record is read.
bool removable_on_server(std::string_view path)
{
    return path.starts_with('/') && is_partial_name(path);
}

// The folder's files, for one pass over them: a descriptor of its own, since a shared one's position
// would mix two threads' listings.
std::vector<std::string> entries_of(int folder)
{
    std::vector<std::string> names;
    int const listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* const dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (auto const* entry = ::readdir(dir)) {
        std::string_view const name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool same_file(struct stat const& one, struct stat const& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Which runs of one pass have ended. An ended run's lock is held to the pass's end, so that no other
// program takes it for its own end's clean-up at the same time.
class RunEnds {
public:
    explicit RunEnds(int folder)
        : m_folder(folder)
    {
    }

    // A run has ended when its lock can be taken, or when it has none: a run makes its lock before any
    // record and keeps it to its end. A lock that is no plain file says nothing, and its run is left be.
    bool ended(std::string const& run)
    {
        auto const known = m_ended.find(run);
        if (known != m_ended.end())
            return known->second;
        return m_ended[run] = take(run);
    }

    // Removes the lock of an ended run that left nothing more.
    void remove_lock(std::string const& run)
    {
        auto const held = m_locks.find(run);
        if (held == m_locks.end())
            return;
        auto const name = std::string(run) + std::string(lock_ending);
        struct stat named { };
        struct stat locked { };
        if (::fstatat(m_folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && ::fstat(held->second.get(), &locked) == 0 && same_file(named, locked))
            (void)::unlinkat(m_folder, name.c_str(), 0);
    }

private:
    bool take(std::string const& run)
    {
        auto const name = run + std::string(lock_ending);
        UniqueFd lock(::openat(m_folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!lock)
            return errno == ENOENT;
        struct stat locked { };
        if (::fstat(lock.get(), &locked) != 0 || !S_ISREG(locked.st_mode)
            || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        m_locks.emplace(run, std::move(lock));
        return true;
    }

    int m_folder;
    std::map<std::string, bool, std::less<>> m_ended;
    std::map<std::string, UniqueFd, std::less<>> m_locks;
};

// None for a record that is not a whole one of ours.
std::optional<PartialRecordText> read_record(int folder, std::string const& name)
{
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    std::string text(max_record_size + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        auto const count = ::read(fd.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    text.resize(got);
    return parse_record_text(text);
}

// Keeps a record that names nothing readable out of every later pass, for someone to look at.
void set_aside(int folder, std::string const& name)
{
    auto const aside = std::string(set_aside_prefix) + random_token();
    if (::renameat(folder, name.c_str(), folder, aside.c_str()) != 0)
        (void)::unlinkat(folder, name.c_str(), 0);
}

bool older_than_bound(int folder, std::string const& name)
{
    struct stat info { };
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    auto const written = std::chrono::system_clock::from_time_t(info.st_mtime);
    return std::chrono::system_clock::now() - written > PartialJournal::server_record_bound;
}

// Holds the lock of a new run: made under a fresh name and taken at once. A pass of another program may
// take it in between, find the run ended and remove it; then the lock is no longer at its name and
// another run is begun.
std::optional<std::pair<std::string, UniqueFd>> begin_run(int folder, int& error)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto run = random_token();
        auto const name = run + std::string(lock_ending);
        UniqueFd lock(
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock) {
            error = errno;
            return std::nullopt;
        }
        struct stat named { };
        struct stat locked { };
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(lock.get(), &locked) == 0
            && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, locked))
            return std::pair { std::move(run), std::move(lock) };
    }
    error = EAGAIN;
    return std::nullopt;
}

} // namespace

bool is_partial_name(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        return false;
    auto const slash = path.rfind('/');
    auto const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.starts_with('.') || !name.ends_with(partial_ending))
        return false;
    auto const hex = name.substr(1, name.size() - 1 - partial_ending.size());
    return !hex.empty() && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void PartialRecord::clear() const
{
    (void)::unlinkat(m_folder->get(), m_name.c_str(), 0);
}

PartialJournal::PartialJournal(fs::path folder_path, std::shared_ptr<UniqueFd const> folder, std::string run,
    UniqueFd lock, std::string failure)
    : m_folder_path(std::move(folder_path))
    , m_folder(std::move(folder))
    , m_run(std::move(run))
    , m_lock(std::move(lock))
    , m_failure(std::move(failure))
{
}

std::shared_ptr<PartialJournal const> PartialJournal::open(fs::path const& data_dir)
{
    auto const path = data_dir / folder_name;
    auto const unusable = [&](int error) {
        return std::shared_ptr<PartialJournal const>(new PartialJournal(
            path, std::make_shared<UniqueFd const>(), {}, {}, path_error(path.native(), error)));
    };
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return unusable(errno);
    // A link there is not followed, to whatever folder it leads.
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return unusable(errno == ELOOP ? ENOTDIR : errno);
    struct stat info { };
    if (::fstat(folder.get(), &info) != 0)
        return unusable(errno);
    if (info.st_uid != ::geteuid())
        return unusable(EACCES);
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        return unusable(errno);
    int error = 0;
    auto run = begin_run(folder.get(), error);
    if (!run)
        return unusable(error);
    return std::shared_ptr<PartialJournal const>(
        new PartialJournal(path, std::make_shared<UniqueFd const>(std::move(folder)), std::move(run->first),
            std::move(run->second), {}));
}

std::string PartialJournal::failure_text(int error) const
{
    return path_error(m_folder_path.native(), error);
}

std::expected<PartialRecord, std::string> PartialJournal::write(
    std::string_view where, std::string const& text, std::string_view path) const
{
    if (!m_failure.empty())
        return std::unexpected(m_failure);
    if (text.size() > max_record_size)
        return std::unexpected(failure_text(ENAMETOOLONG));
    int const folder = m_folder->get();
    auto const name = record_name(m_run, random_token(), where);
    auto const unfinished = name + std::string(unfinished_ending);
    auto const failure = [&](int error) {
        (void)::unlinkat(folder, unfinished.c_str(), 0);
        return std::unexpected(failure_text(error));
    };
    UniqueFd fd(
        ::openat(folder, unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return std::unexpected(failure_text(errno));
    for (std::size_t done = 0; done < text.size();) {
        auto const put = ::write(fd.get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return failure(errno);
        done += static_cast<std::size_t>(put);
    }
    // A kill before the rename leaves an unfinished record, which names nothing.
    if (fd.close() != 0 || ::renameat(folder, unfinished.c_str(), folder, name.c_str()) != 0)
        return failure(errno);
    return PartialRecord(m_folder, name, std::string(path));
}

std::expected<PartialRecord, std::string> PartialJournal::record_local(
    std::string const& path, int file) const
{
    if (!m_failure.empty())
        return std::unexpected(m_failure);
    struct stat info { };
    if (::fstat(file, &info) != 0)
        return std::unexpected(path_error(path, errno));
    auto resolved = path_without_links(path);
    if (!resolved)
        return std::unexpected(path_error(path, errno));
    return write(local_where,
        record_text(PartialRecordText { {}, *resolved, FileIdentity { info.st_dev, info.st_ino } }), path);
}

std::expected<PartialRecord, std::string> PartialJournal::record_remote(
    std::string_view server, std::string_view path) const
{
    if (server.empty() || server.find('\0') != std::string_view::npos
        || path.find('\0') != std::string_view::npos)
        return std::unexpected(path_error(path, EINVAL));
    return write(server_hash(server),
        record_text(PartialRecordText { std::string(server), std::string(path), {} }), path);
}

std::vector<PartialRecord> PartialJournal::take_left(std::string_view server) const
{
    std::vector<PartialRecord> records;
    if (!m_failure.empty())
        return records;
    int const folder = m_folder->get();
    auto const where = server_hash(server);
    RunEnds runs(folder);
    for (auto const& name : entries_of(folder)) {
        auto const entry = entry_name(name);
        if (entry.kind != EntryName::Kind::Record || entry.where != where || entry.run == m_run
            || !runs.ended(entry.run))
            continue;
        // Only one program takes a record over; from here it is this run's until it is cleared.
        auto const taken = record_name(m_run, entry.token, entry.where);
        if (::renameat(folder, name.c_str(), folder, taken.c_str()) != 0)
            continue;
        auto text = read_record(folder, taken);
        if (!text || text->server != server || text->file || !removable_on_server(text->path)) {
            set_aside(folder, taken);
            continue;
        }
        records.emplace_back(m_folder, taken, std::move(text->path));
    }
    return records;
}

void PartialJournal::settle_left() const
{
    if (!m_failure.empty())
        return;
    int const folder = m_folder->get();
    auto const names = entries_of(folder);
    std::map<std::string, std::vector<std::pair<std::string, EntryName>>, std::less<>> by_run;
    for (auto const& name : names) {
        auto entry = entry_name(name);
        if (entry.kind == EntryName::Kind::SetAside && older_than_bound(folder, name))
            (void)::unlinkat(folder, name.c_str(), 0);
        if (entry.kind == EntryName::Kind::Other || entry.kind == EntryName::Kind::SetAside
            || entry.run == m_run)
            continue;
        auto run = entry.run;
        by_run[run].emplace_back(name, std::move(entry));
    }
    RunEnds runs(folder);
    for (auto const& [run, entries] : by_run) {
        if (!runs.ended(run))
            continue;
        bool left_some = false;
        for (auto const& [name, entry] : entries) {
            switch (entry.kind) {
            case EntryName::Kind::Unfinished:
                (void)::unlinkat(folder, name.c_str(), 0);
                break;
            case EntryName::Kind::Record:
                if (entry.where == local_where)
                    settle_local(name, entry.token);
                else if (older_than_bound(folder, name))
                    (void)::unlinkat(folder, name.c_str(), 0);
                else
                    left_some = true;
                break;
            default:
                break;
            }
        }
        if (!left_some)
            runs.remove_lock(run);
    }
}

void PartialJournal::settle_local(std::string const& name, std::string const& token) const
{
    int const folder = m_folder->get();
    auto const taken = record_name(m_run, token, local_where);
    if (::renameat(folder, name.c_str(), folder, taken.c_str()) != 0)
        return;
    auto const text = read_record(folder, taken);
    if (!text || !text->server.empty() || !text->file || !is_partial_name(text->path)) {
        set_aside(folder, taken);
        return;
    }
    remove_own_file(text->path, *text->file);
    (void)::unlinkat(folder, taken.c_str(), 0);
}
