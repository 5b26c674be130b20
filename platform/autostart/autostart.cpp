/*
 * Switches the start at login on and off by means of a desktop entry in the user's autostart
 * folder. for_running_executable finds the path of the program and the configuration folder, and
 * the constructor turns them into the entry's path without touching the disk. enable() writes the
 * entry anew, disable() removes it and is_enabled() reads it back. No state is cached, so changes
 * made by the desktop or by the user count at the next call.
 */
#include "autostart/autostart.h"

#include "handle/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view file_name = "com.vantorel.app.desktop";

std::filesystem::path config_home()
{
    // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and the
    // .config folder under HOME is used instead.
    char const* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    char const* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config";
}

std::string_view trim(std::string_view text)
{
    // Includes \r so that files with CRLF line ends match too; getline has already removed the \n.
    // For " a b\r" first is 1 and last is 3, which gives the three characters "a b".
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// True when a key of the [Desktop Entry] group has exactly this value.
bool entry_has(std::string const& content, std::string_view key, std::string_view value)
{
    std::istringstream lines(content);
    std::string line;
    bool in_entry = false;
    while (std::getline(lines, line)) {
        // A view into line, valid only until the next getline.
        std::string_view text = trim(line);
        if (text.starts_with('[')) {
            in_entry = text == "[Desktop Entry]";
            continue;
        }
        // The first equals sign separates key and value, so a value may contain more of them.
        auto equals = text.find('=');
        if (!in_entry || equals == std::string_view::npos)
            continue;
        if (trim(text.substr(0, equals)) == key && trim(text.substr(equals + 1)) == value)
            return true;
    }
    return false;
}

// Desktop entry string values escape the backslash and control characters.
std::string string_escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string desktop_exec_value(std::string_view executable)
{
    // Inside the quotes ", `, $ and \ take a backslash; % is a field code and is doubled. The string
    // escaping of the value then applies on top, so one backslash of the path ends up as four.
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // For /opt/a$b the loop yields "/opt/a\$b" with its quotes, and this step doubles the
    // backslash to "/opt/a\\$b". Swapping the two steps would leave the backslash added for the
    // quotes unescaped.
    return string_escaped(quoted);
}

Result<Autostart> Autostart::for_running_executable(std::string_view entry_name)
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(CoreError::io_from_errno(error.value()));
    return Autostart(config_home(), std::move(executable), std::string(entry_name));
}

Autostart::Autostart(
    std::filesystem::path config_dir, std::filesystem::path executable, std::string entry_name)
    : m_file(std::move(config_dir) / "autostart" / file_name)
    , m_executable(std::move(executable))
    , m_entry_name(std::move(entry_name))
{
}

Result<bool> Autostart::is_enabled() const
{
    UniqueFd fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing entry or folder is the normal disabled state, not a failure.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        return std::unexpected(CoreError::io_from_errno(errno));
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(CoreError::io_from_errno(errno));
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // An entry can be switched off without being deleted, by either of these keys, so its
    // existence alone does not mean enabled.
    if (entry_has(content, "Hidden", "true") || entry_has(content, "X-GNOME-Autostart-enabled", "false"))
        return false;
    return true;
}

Result<void> Autostart::enable() const
{
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        return std::unexpected(CoreError::io_from_errno(error.value()));

    // The Exec value already carries its string escaping and must not go through string_escaped
    // again. Since the whole entry is rewritten, an earlier Hidden=true disappears as well.
    std::string content = "[Desktop Entry]\nType=Application\nName=" + string_escaped(m_entry_name)
        + "\nExec=" + desktop_exec_value(m_executable.string())
        + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // Written beside the entry and renamed over it, so a reader never sees half a file.
    std::filesystem::path temporary = m_file;
    // Kept in the same folder because rename() cannot cross file systems.
    temporary += ".tmp";
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        return std::unexpected(CoreError::io_from_errno(errno));
    std::size_t written = 0;
    // write() may accept only part of the data, so the loop goes on from the count reached so far.
    while (written < content.size()) {
        ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Closing and unlinking can overwrite errno, so the cause is saved first.
            int saved = errno;
            fd.reset();
            ::unlink(temporary.c_str());
            return std::unexpected(CoreError::io_from_errno(saved));
        }
        written += static_cast<std::size_t>(n);
    }
    // close() can still report a write error, so it is checked before the rename; if it fails, the
    // rename is skipped and the old entry stays.
    if (fd.close() != 0 || ::rename(temporary.c_str(), m_file.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(CoreError::io_from_errno(saved));
    }
    return {};
}

Result<void> Autostart::disable() const
{
    // An entry that is already gone counts as success, so disabling twice is fine.
    if (::unlink(m_file.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(CoreError::io_from_errno(errno));
    return {};
}
