/*
 * Narrows the data folder to its owner's access, creating it where needed, and names the web
 * views' folder inside it.
 */
#include "state/data_folder.h"

#include "handle/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

Result<void> prepare_private_folder(std::filesystem::path const& folder)
{
    std::filesystem::path const path = folder.empty() ? std::filesystem::path(".") : folder;
    // The mode reaches only folders made here; an existing one passes unchanged, hence the check
    // below.
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    // Through a descriptor, so the folder checked is the one changed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(CoreError::io_from_errno(errno));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    // A mode of 0755 leaves 055 under the mask and is narrowed; 0700 leaves 0 and returns
    // untouched.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0)
        return {};
    if (::fchmod(fd.get(), 0700) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    return {};
}

std::filesystem::path web_data_folder(std::filesystem::path const& data_dir)
{
    return data_dir / "webview";
}
