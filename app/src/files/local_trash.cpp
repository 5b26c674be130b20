#include "files/files.h"

#include "gobject/gobject_ptr.h"
#include "trash/trash.h"

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The absolute form of one path to move: the parent resolved to its real folder, the last component
// kept as it is (a link is trashed as the link). A path that names no entry of its own ("/", "x/..")
// is refused, since GIO would resolve it to a folder above.
std::expected<std::string, std::string> resolve_trash_path(std::string const& path)
{
    if (path.empty())
        return std::unexpected(std::string("leerer Pfad"));
    std::string absolute = path;
    if (!path.starts_with('/')) {
        GChars current(g_get_current_dir());
        absolute = std::string(current.get()) + "/" + path;
    }
    while (absolute.size() > 1 && absolute.ends_with('/'))
        absolute.pop_back();
    auto const slash = absolute.rfind('/');
    auto const name = absolute.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(fmt::format("{}: kein Eintrag mit eigenem Namen", path));
    auto const parent = slash == 0 ? std::string("/") : absolute.substr(0, slash);
    std::unique_ptr<char, Freer<free>> real_parent(realpath(parent.c_str(), nullptr));
    if (!real_parent)
        return std::unexpected(io_error_text(path, errno));
    std::string resolved(real_parent.get());
    if (!resolved.ends_with('/'))
        resolved += '/';
    resolved += name;
    struct stat status { };
    if (lstat(resolved.c_str(), &status) != 0)
        return std::unexpected(io_error_text(path, errno));
    return resolved;
}

} // namespace

std::expected<void, std::string> local_trash(std::vector<std::string> const& paths)
{
    std::vector<std::string> resolved;
    resolved.reserve(paths.size());
    for (auto const& path : paths) {
        auto one = resolve_trash_path(path);
        if (!one)
            return std::unexpected(std::move(one).error());
        resolved.push_back(std::move(*one));
    }
    for (auto const& path : resolved) {
        if (auto moved = trash_path(path); !moved)
            return std::unexpected(fmt::format("{}: {}", path, moved.error().detail()));
    }
    return {};
}
