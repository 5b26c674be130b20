#include "backup/backup.h"

#include "handle/unique_fd.h"
#include "store/store.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view live_name = "vantorel.db";
constexpr std::string_view journal_name = ".vantorel-wiederherstellung.journal";
constexpr std::string_view incoming_prefix = ".vantorel-wiederherstellung-";
constexpr std::string_view previous_prefix = ".vantorel-vorher-";
constexpr std::string_view safety_prefix = "vantorel-vor-wiederherstellung-";
// The hidden copy that becomes the safety copy: "." and the name it is moved to, then "." and six
// characters.
constexpr std::string_view safety_temporary_prefix = ".vantorel-vor-wiederherstellung-";
// The journal's third line: how far the restore got.
enum class Phase { Begun, Swapping, PuttingBack };
constexpr std::string_view swapping_line = "tausch";
constexpr std::string_view putting_back_line = "zurück";

fs::path with_ending(fs::path const& path, std::string_view ending)
{
    fs::path result = path;
    result += std::string(ending);
    return result;
}

Result<void> remove_file(fs::path const& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(CoreError::io_from_errno(errno));
    return {};
}

bool has_name(fs::path const& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// The journal's lines, written whole or not at all: a new file, flushed, then renamed over the old.
Result<void> write_journal(fs::path const& journal, std::string const& text)
{
    auto const temporary = with_ending(journal, ".neu");
    TRY(remove_file(temporary));
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return std::unexpected(CoreError::io_from_errno(errno));
    for (std::size_t done = 0; done < text.size();) {
        ssize_t const put = ::write(fd.get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            auto const failed = CoreError::io_from_errno(errno);
            ::unlink(temporary.c_str());
            return std::unexpected(failed);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0 || fd.close() != 0 || ::rename(temporary.c_str(), journal.c_str()) != 0) {
        auto const failed = CoreError::io_from_errno(errno);
        ::unlink(temporary.c_str());
        return std::unexpected(failed);
    }
    return sync_folder(journal.parent_path());
}

struct JournalText {
    std::string incoming;
    std::string previous;
    Phase phase = Phase::Begun;
    // The safety copy of the previous data, once it is made; empty before.
    std::string safety;
    // The hidden copy that is moved to that name.
    std::string safety_temporary;
};

// A name the journal may hold: one file of the data folder with the prefix of its kind.
bool is_journal_name(std::string_view name, std::string_view prefix, std::string_view ending = ".db")
{
    return name.starts_with(prefix) && name.ends_with(ending) && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos && name.size() > prefix.size() + ending.size();
}

bool is_safety_temporary(std::string_view name)
{
    constexpr std::size_t random = 6;
    return name.size() > random + 1
        && is_journal_name(name.substr(0, name.size() - random - 1), safety_temporary_prefix, ".db")
        && name[name.size() - random - 1] == '.';
}

bool same_file(fs::path const& one, fs::path const& other)
{
    struct stat first { };
    struct stat second { };
    return ::lstat(one.c_str(), &first) == 0 && ::lstat(other.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the named safety copy is the restore's own: its hidden copy was moved there (renamed, or
// linked where the file system cannot rename without replacing).
bool holds_own_safety_copy(fs::path const& data_dir, JournalText const& text)
{
    auto const safety = data_dir / text.safety;
    if (!has_name(safety))
        return false;
    auto const temporary = data_dir / text.safety_temporary;
    return !has_name(temporary) || same_file(temporary, safety);
}

// None when there is no journal; a journal that does not read as one of ours names nothing to touch.
Result<std::optional<JournalText>> read_journal(fs::path const& journal)
{
    UniqueFd fd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        return std::unexpected(CoreError::io_from_errno(errno));
    }
    std::string text;
    char buffer[1024];
    for (;;) {
        ssize_t const got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        if (got == 0 || text.size() > 4096)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    JournalText lines;
    std::string_view rest(text);
    auto const next_line = [&rest]() {
        auto const end = rest.find('\n');
        auto const line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return line;
    };
    lines.incoming = next_line();
    lines.previous = next_line();
    auto const phase = next_line();
    lines.phase = phase == swapping_line ? Phase::Swapping
        : phase == putting_back_line     ? Phase::PuttingBack
                                         : Phase::Begun;
    lines.safety = next_line();
    lines.safety_temporary = next_line();
    if (!is_journal_name(lines.incoming, incoming_prefix)
        || !is_journal_name(lines.previous, previous_prefix))
        return JournalText {};
    if (!is_journal_name(lines.safety, safety_prefix) || !is_safety_temporary(lines.safety_temporary))
        lines.safety.clear();
    return lines;
}

// The previous file back at the live name. The restored file's -wal and -shm go first: a log left
// beside the previous file would be replayed into it.
Result<void> move_previous_back(fs::path const& live, fs::path const& previous)
{
    TRY(remove_file(with_ending(live, "-wal")));
    TRY(remove_file(with_ending(live, "-shm")));
    if (::rename(previous.c_str(), live.c_str()) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    return sync_folder(live.parent_path());
}

} // namespace

Result<RestoreJournal> RestoreJournal::begin(fs::path const& data_dir)
{
    auto const token = short_random_token();
    RestoreJournal journal(data_dir / live_name, data_dir / journal_name,
        data_dir / fmt::format("{}{}.db", incoming_prefix, token),
        data_dir / fmt::format("{}{}.db", previous_prefix, token));
    TRY(journal.record(""));
    return journal;
}

RestoreJournal::RestoreJournal(RestoreJournal&& other) noexcept
    : m_live(std::move(other.m_live))
    , m_journal(std::move(other.m_journal))
    , m_incoming(std::move(other.m_incoming))
    , m_previous(std::move(other.m_previous))
    , m_safety(std::move(other.m_safety))
    , m_safety_temporary(std::move(other.m_safety_temporary))
    , m_phase(std::move(other.m_phase))
    , m_state(std::exchange(other.m_state, State::Done))
{
}

RestoreJournal::~RestoreJournal()
{
    if (m_state != State::Pending)
        return;
    ::unlink(m_incoming.c_str());
    ::unlink(m_journal.c_str());
}

Result<void> RestoreJournal::record(std::string_view phase)
{
    m_phase = phase;
    return write_journal(m_journal,
        fmt::format("{}\n{}\n{}\n{}\n{}\n", m_incoming.filename().string(), m_previous.filename().string(),
            phase, m_safety.filename().string(), m_safety_temporary.filename().string()));
}

Result<void> RestoreJournal::name_safety_copy(fs::path const& temporary, fs::path const& safety_copy)
{
    m_safety = safety_copy;
    m_safety_temporary = temporary;
    auto const phase = m_phase;
    return record(phase);
}

Result<void> RestoreJournal::swap_in(std::function<void(std::string_view)> const& reached)
{
    struct stat info { };
    auto const wal = with_ending(m_live, "-wal");
    if (::stat(wal.c_str(), &info) == 0 && info.st_size > 0)
        return std::unexpected(CoreError::io_from_errno(EBUSY));
    TRY(remove_file(wal));
    TRY(remove_file(with_ending(m_live, "-shm")));
    if (::link(m_live.c_str(), m_previous.c_str()) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    reached("linked");
    // From here a start after a crash keeps the restored file once the incoming name is gone.
    if (auto written = record(swapping_line); !written) {
        ::unlink(m_previous.c_str());
        return written;
    }
    if (::rename(m_incoming.c_str(), m_live.c_str()) != 0) {
        auto const failed = CoreError::io_from_errno(errno);
        ::unlink(m_previous.c_str());
        return std::unexpected(failed);
    }
    m_state = State::Swapped;
    // A lost folder entry after a power cut would bring back the state before the rename.
    static_cast<void>(sync_folder(m_live.parent_path()));
    reached("renamed");
    return {};
}

Result<void> RestoreJournal::put_back(std::function<void(std::string_view)> const& reached)
{
    TRY(record(putting_back_line));
    reached("putting-back");
    TRY(move_previous_back(m_live, m_previous));
    m_state = State::Done;
    ::unlink(m_journal.c_str());
    return {};
}

void RestoreJournal::finish()
{
    ::unlink(m_previous.c_str());
    static_cast<void>(sync_folder(m_live.parent_path()));
    m_state = State::Done;
    ::unlink(m_journal.c_str());
}

Result<RestoreSettlement> settle_cut_off_restore(fs::path const& data_dir)
{
    auto const journal = data_dir / journal_name;
    auto const text = TRY(read_journal(journal));
    if (!text)
        return RestoreSettlement {};
    auto const live = data_dir / live_name;
    auto const incoming = data_dir / text->incoming;
    auto const previous = data_dir / text->previous;
    auto settled = SettledRestore::Undone;
    if (text->incoming.empty()) {
        // Not a journal of ours: nothing it names is touched.
    } else if (text->phase == Phase::PuttingBack) {
        // Gone already when the crash came after its rename.
        if (has_name(previous))
            TRY(move_previous_back(live, previous));
        TRY(remove_file(incoming));
    } else if (has_name(incoming) || text->phase == Phase::Begun) {
        // The live name never left the previous file; the second name made for it goes.
        TRY(remove_file(incoming));
        TRY(remove_file(previous));
    } else {
        // The restored file holds the live name: the restore ends as it would have.
        TRY(remove_file(previous));
        TRY(remove_file(data_dir / "vault.dpapi"));
        settled = SettledRestore::Finished;
    }
    std::optional<fs::path> safety_copy;
    if (!text->safety.empty() && holds_own_safety_copy(data_dir, *text)) {
        // The data stayed as it was: a copy of it is no longer needed.
        if (settled == SettledRestore::Undone)
            TRY(remove_file(data_dir / text->safety));
        else
            safety_copy = data_dir / text->safety;
    }
    TRY(sync_folder(data_dir));
    TRY(remove_file(journal));
    TRY(remove_file(with_ending(journal, ".neu")));
    TRY(sync_folder(data_dir));
    return RestoreSettlement { settled, std::move(safety_copy) };
}
