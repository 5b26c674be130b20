/*
 * Shows only `path`, passed through lossy_utf8, while the raw bytes of both paths go to
 * path_errno_text, which measures their names for ENAMETOOLONG.
 */
#include "error/io_error_text.h"

#include "error/errno_text.h"
#include "text/unicode_text.h"

#include <cerrno>
#include <fmt/format.h>

std::string io_error_text(std::string_view path, int error_number, std::string_view other_path)
{
    if (error_number == ENOENT)
        return fmt::format("Nicht gefunden: {}", lossy_utf8(path));
    if (error_number == EACCES || error_number == EPERM)
        return fmt::format("Zugriff verweigert: {}", lossy_utf8(path));
    return fmt::format("{}: {}", lossy_utf8(path), path_errno_text({ path, other_path }, error_number));
}
