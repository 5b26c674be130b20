#include "commands/backup_places.h"

#include "store/store.h"

#include <cstdlib>

// FIXME: stand-ins until the local file commands land; then these take their places list, their
// private temporary folder and their token.

std::optional<std::filesystem::path> documents_folder()
{
    char const* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return std::nullopt;
    return std::filesystem::path(home) / "Documents";
}

Result<std::filesystem::path> inspection_folder()
{
    return std::filesystem::temp_directory_path();
}

std::string file_token()
{
    auto const id = new_record_id();
    return std::string(id.rbegin(), id.rbegin() + 8);
}
