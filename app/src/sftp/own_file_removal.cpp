/*
 * Deletes a file only after walking to it from "/" one folder at a time, each opened relative to
 * the descriptor of the one before. The last folder's descriptor then serves both the identity
 * check and the unlink, so neither resolves the folders' path again. Every refusal is silent.
 */
#include "sftp/own_file_removal.h"

#include "handle/unique_fd.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder reached from `from` by one component, never through a link.
UniqueFd open_folder_at(int from, std::string const& name)
{
    UniqueFd folder(::openat(from, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info { };
    if (!folder || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return UniqueFd();
    return folder;
}

} // namespace

void remove_own_file(std::string_view path, FileIdentity file)
{
    // The system calls take C strings, which a NUL would cut short to another path.
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return;
    auto const slash = path.rfind('/');
    std::string const name(path.substr(slash + 1));
    if (name.empty() || name == "." || name == "..")
        return;
    UniqueFd folder = open_folder_at(AT_FDCWD, "/");
    // For "/f" the slash is at 0, and 0 - 1 would wrap and take the name as a folder.
    auto rest = path.substr(1, slash == 0 ? 0 : slash - 1);
    while (folder && !rest.empty()) {
        auto const end = rest.find('/');
        std::string const component(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (component.empty() || component == ".")
            continue;
        folder = open_folder_at(folder.get(), component);
    }
    if (!folder)
        return;
    struct stat info { };
    // Device and inode tell a new file under the old name from the one meant.
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid() || FileIdentity { info.st_dev, info.st_ino } != file)
        return;
    (void)::unlinkat(folder.get(), name.c_str(), 0);
}
