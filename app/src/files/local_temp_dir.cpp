#include "files/files.h"

#include "store/store.h"
#include "text/unicode_text.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shared temporary folder is writable by everyone, so the base is one of the user's own: in the
// runtime folder (private by definition), else a folder named with the uid below the temporary folder.
std::string private_base()
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/Olvande Corvantis";
    std::string temp = g_get_tmp_dir();
    if (!temp.ends_with('/'))
        temp += '/';
    return fmt::format("{}Olvande Corvantis-{}", temp, getuid());
}

// Another user may have made the base first, or put a link there; only a real folder of ours that no
// one else may enter is used.
std::expected<void, std::string> make_private_base(std::string const& base)
{
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(io_error_text(base, errno));
    struct stat status { };
    if (lstat(base.c_str(), &status) != 0)
        return std::unexpected(io_error_text(base, errno));
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid())
        return std::unexpected(fmt::format("Zugriff verweigert: {}", lossy_utf8(base)));
    if ((status.st_mode & 07777) != 0700 && chmod(base.c_str(), 0700) != 0)
        return std::unexpected(io_error_text(base, errno));
    return {};
}

} // namespace

std::expected<std::string, std::string> local_temp_dir()
{
    auto const base = private_base();
    if (auto made = make_private_base(base); !made)
        return std::unexpected(std::move(made).error());
    auto path = base + "/" + short_random_token();
    if (mkdir(path.c_str(), 0700) != 0)
        return std::unexpected(io_error_text(path, errno));
    return path;
}
