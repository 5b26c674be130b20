/*
 * Builds the names and folders of backup files from a time stamp or a setting, and turns an error
 * number for a path into an Invalid error.
 */
#include "backup/backup.h"

#include "error/io_error_text.h"

#include "error/core_error.h"
#include "text/unicode_text.h"

#include <ctime>
#include <fmt/format.h>

namespace {

constexpr std::string_view short_product_name = "Olvande";

} // namespace

// Local time repeats an hour when the clocks go back, so equal stamps can also lie an hour apart.
std::string backup_timestamp(std::chrono::system_clock::time_point time)
{
    std::time_t const seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    // A four-digit year gives 16 characters, as in 2024-03-09_14-05; strftime returns that length
    // without the terminator.
    char text[32];
    std::size_t const length = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M", &local);
    return std::string(text, length);
}

std::string backup_file_name(std::string_view stamp)
{
    return fmt::format("vantorel-{}.db", stamp);
}

std::string safety_copy_name(std::string_view stamp, unsigned attempt)
{
    // Attempt 0 counts as 1 and gets no number; attempt 2 ends in -2.db.
    if (attempt <= 1)
        return fmt::format("vantorel-vor-wiederherstellung-{}.db", stamp);
    return fmt::format("vantorel-vor-wiederherstellung-{}-{}.db", stamp, attempt);
}

std::optional<std::filesystem::path> chosen_backup_folder(std::optional<std::string> const& dir)
{
    if (!dir || is_blank(*dir))
        return std::nullopt;
    return std::filesystem::path(*dir);
}

std::filesystem::path default_backup_folder(std::filesystem::path const& documents)
{
    return documents / fmt::format("{}-Sicherungen", short_product_name);
}

CoreError file_error(std::filesystem::path const& path, int error_number)
{
    return CoreError::invalid(io_error_text(path.string(), error_number));
}
