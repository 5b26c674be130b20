/*
 * Cuts a path at its last slash: "/a/b" gives "/a".
 */
#include "sftp/path_folder.h"

std::string folder_of(std::string_view path)
{
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}
