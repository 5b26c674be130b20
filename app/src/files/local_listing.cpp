/*
 * Reads folder entries and file status from the local disk and computes parent paths by text
 * alone. local_list describes links themselves, while local_stat follows them to their targets.
 * Both leave out entries whose status cannot be read, so a result can be shorter than the folder
 * or the list of paths asked for.
 */
#include "files/files.h"

#include "handle/freer.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

using Directory = std::unique_ptr<DIR, Freer<closedir>>;

std::string join_path(std::string const& folder, std::string_view name)
{
    // A slash is added only where one is needed: "/" and "a" give "/a", and an empty folder gives
    // the bare "a", not a path below the root.
    std::string path = folder;
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

// Times before 1970 are not shown.
std::optional<std::int64_t> modified_millis(struct stat const& status)
{
    if (status.st_mtim.tv_sec < 0)
        return std::nullopt;
    // Widened before the multiplication; 12 s and 345,678,901 ns give 12345.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
}

FileEntry listed_entry(std::string const& folder, std::string name, struct stat const& status)
{
    bool const is_link = S_ISLNK(status.st_mode);
    bool const is_dir = S_ISDIR(status.st_mode);
    // The path has to be built before name is moved into the entry below.
    auto path = join_path(folder, name);
    return { .name = std::move(name),
        .path = std::move(path),
        .is_dir = is_dir,
        .is_link = is_link,
        .size = is_dir ? 0 : static_cast<std::uint64_t>(status.st_size),
        .modified = modified_millis(status),
        .permissions = std::nullopt };
}

// The last component of the path, trailing slashes ignored; none for the root, "." and "..".
std::optional<std::string> last_component(std::string_view path)
{
    // The size test keeps a lone "/" from becoming empty. "/a/b//" is cut to "/a/b" and gives "b";
    // "/" has nothing after its slash and gives none.
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    auto const slash = path.rfind('/');
    auto const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::expected<std::vector<FileEntry>, std::string> local_list(std::string const& path)
{
    Directory directory(opendir(path.c_str()));
    if (!directory)
        return std::unexpected(io_error_text(path, errno));
    // The descriptor belongs to the directory stream and is closed with it, so it must not be
    // closed separately.
    int const fd = dirfd(directory.get());
    std::vector<FileEntry> entries;
    // readdir only fails on a broken folder; the listing then ends with what was read.
    while (dirent const* item = readdir(directory.get())) {
        std::string_view const name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status { };
        // Resolving the name against the open folder keeps the lookup in that folder even if its
        // path is renamed meanwhile. An entry deleted since readdir is skipped.
        if (fstatat(fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back(listed_entry(path, std::string(name), status));
    }
    return entries;
}

std::vector<FileEntry> local_stat(std::vector<std::string> const& paths)
{
    std::vector<FileEntry> entries;
    for (auto const& path : paths) {
        auto name = last_component(path);
        struct stat status { };
        // stat follows links, so a dangling link fails and is left out, and is_link below is false
        // for whatever remains.
        if (!name || stat(path.c_str(), &status) != 0)
            continue;
        bool const is_dir = S_ISDIR(status.st_mode);
        // Unlike listed_entry, this keeps the size stat reports for a folder and gives no
        // modification time.
        entries.push_back({ .name = std::move(*name),
            .path = path,
            .is_dir = is_dir,
            .is_link = false,
            .size = static_cast<std::uint64_t>(status.st_size),
            .modified = std::nullopt,
            .permissions = std::nullopt });
    }
    return entries;
}

std::optional<std::string> local_parent(std::string_view path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    if (path.empty() || path == "/")
        return std::nullopt;
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    auto parent = path.substr(0, slash);
    // Repeated slashes before the last component go too: "/a//b" is first cut to "/a/" and then to
    // "/a". For "/a" nothing is left, which means the root.
    while (parent.size() > 1 && parent.ends_with('/'))
        parent.remove_suffix(1);
    if (parent.empty())
        return std::string("/");
    return std::string(parent);
}
