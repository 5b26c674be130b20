#include "sftp/partial_journal.h"

#include "handle/unique_fd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folder_name = "sftp-teile";
constexpr std::string_view partial_ending = ".vantorel-part";
// A record being written; renamed to its own name once whole.
constexpr std::string_view unfinished_ending = ".neu";
// A record holds two lines; one larger than this is none of ours.
constexpr std::size_t max_record = 8192;

std::string random_token()
{
    std::array<unsigned char, 8> random {};
    randombytes_buf(random.data(), random.size());
    std::string token;
    for (auto const byte : random)
        token += fmt::format("{:02x}", byte);
    return token;
}

// This program's mark on its records: a connection removes only what an earlier program left, never
// the partial files of another session's transfers in flight.
std::string const& this_program()
{
    static std::string const token = random_token();
    return token;
}

struct RecordText {
    std::string program;
    std::string server;
    std::string path;
};

// None for a record cut short by a kill while it was written, or not one of ours.
std::optional<RecordText> read_record(fs::path const& record)
{
    UniqueFd fd(::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    std::string text(max_record, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        auto const count = ::read(fd.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    text.resize(got);
    std::string_view rest(text);
    std::array<std::string_view, 3> lines;
    for (auto& line : lines) {
        auto const end = rest.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    if (!rest.empty() || !is_partial_name(lines[2]))
        return std::nullopt;
    return RecordText { std::string(lines[0]), std::string(lines[1]), std::string(lines[2]) };
}

} // namespace

bool is_partial_name(std::string_view path)
{
    auto const slash = path.rfind('/');
    auto const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.starts_with('.') || !name.ends_with(partial_ending))
        return false;
    auto const hex = name.substr(1, name.size() - 1 - partial_ending.size());
    return !hex.empty() && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void PartialRecord::clear() const
{
    (void)::unlink(m_record.c_str());
}

PartialJournal::PartialJournal(fs::path const& data_dir)
    : m_folder(data_dir / folder_name)
{
}

std::expected<PartialRecord, std::string> PartialJournal::record(
    std::string_view server, std::string_view path) const
{
    auto const failure = [&](int error) {
        return std::unexpected(fmt::format("{}: {}", m_folder.string(), std::strerror(error)));
    };
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(errno);
    auto const record = m_folder / random_token();
    auto unfinished = record;
    unfinished += std::string(unfinished_ending);
    auto const text = fmt::format("{}\n{}\n{}\n", this_program(), server, path);
    UniqueFd fd(::open(unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return failure(errno);
    for (std::size_t done = 0; done < text.size();) {
        auto const put = ::write(fd.get(), text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            int const error = errno;
            (void)::unlink(unfinished.c_str());
            return failure(error);
        }
        done += static_cast<std::size_t>(put);
    }
    // A kill before the rename leaves an unfinished record, and no partial file yet.
    if (fd.close() != 0 || ::rename(unfinished.c_str(), record.c_str()) != 0) {
        int const error = errno;
        (void)::unlink(unfinished.c_str());
        return failure(error);
    }
    return PartialRecord(record, std::string(path));
}

std::vector<PartialRecord> PartialJournal::records_of(std::string_view server) const
{
    std::vector<PartialRecord> records;
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(m_folder, error)) {
        if (entry.path().native().ends_with(unfinished_ending))
            continue;
        auto const text = read_record(entry.path());
        if (text && text->server == server && text->program != this_program())
            records.emplace_back(entry.path(), text->path);
    }
    return records;
}

void PartialJournal::remove_local() const
{
    std::error_code error;
    // Records that a kill cut off before they were whole name no file that was made.
    for (auto const& entry : fs::directory_iterator(m_folder, error)) {
        if (entry.path().native().ends_with(unfinished_ending) || !read_record(entry.path()))
            (void)::unlink(entry.path().c_str());
    }
    for (auto const& record : records_of(local)) {
        if (::unlink(record.path().c_str()) == 0 || errno == ENOENT)
            record.clear();
    }
}
