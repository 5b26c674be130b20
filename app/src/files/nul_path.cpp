/*
 * Rejects paths holding a NUL byte; the list form applies the single check in order and returns
 * the first refusal, so an empty list passes.
 */
#include "files/nul_path.h"

std::expected<void, CommandError> refuse_nul_path(std::string_view path)
{
    if (path.find('\0') == std::string_view::npos)
        return {};
    return std::unexpected(
        CommandError::message("Der Pfad enthält ein Nullzeichen und wird nicht verwendet."));
}

std::expected<void, CommandError> refuse_nul_paths(std::span<std::string const> paths)
{
    for (auto const& path : paths) {
        if (auto refused = refuse_nul_path(path); !refused)
            return refused;
    }
    return {};
}
