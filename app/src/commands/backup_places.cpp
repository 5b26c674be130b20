#include "commands/backup_places.h"

#include "files/files.h"
#include "store/store.h"
#include "text/unicode_text.h"

#include <cstdlib>
#include <fmt/format.h>
#include <unistd.h>

std::optional<std::filesystem::path> documents_folder()
{
    char const* home = std::getenv("HOME");
    // Checked before the places are searched, so an unset, empty or non-UTF-8 HOME gives none even
    // if a place would match.
    if (home == nullptr || *home == '\0' || !is_valid_utf8(home))
        return std::nullopt;
    for (auto const& place : local_places().places)
        if (place.kind == PlaceKind::Folder && place.label == "Dokumente")
            return std::filesystem::path(place.path);
    return std::filesystem::path(home) / "Documents";
}

Result<InspectionFolder> InspectionFolder::create()
{
    auto folder = local_temp_dir();
    if (!folder)
        return std::unexpected(CoreError::invalid(std::move(folder).error()));
    return InspectionFolder(std::move(*folder));
}

InspectionFolder::InspectionFolder(InspectionFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

InspectionFolder::~InspectionFolder()
{
    // rmdir removes only an empty folder; a file still inside makes it fail, and the folder stays.
    if (!m_path.empty())
        ::rmdir(m_path.c_str());
}

std::filesystem::path InspectionFolder::copy_path() const
{
    // Each call draws a new token, so keep the result if the same file is needed again.
    return m_path / fmt::format("vantorel-inspect-{}.db", short_random_token());
}
