#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The local file a run made: which file system, which file, so that only that one is ever removed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(FileIdentity const&) const = default;
};

// What one record of the partial file journal says: the server whose file it is (empty: a local one),
// its path exactly as the transfer used it, and for a local file the file the run made.
struct PartialRecordText {
    std::string server;
    std::string path;
    std::optional<FileIdentity> file;
};

// The record as it is written: each text with its length before it, so that any byte of a path (a line
// break too) comes back as it went.
// A record is never longer than this: a server path may take 96 KiB.
inline constexpr std::size_t max_record_size = 128 * 1024;
std::string record_text(PartialRecordText const& record);
// None for anything that is not a whole record of this form.
std::optional<PartialRecordText> parse_record_text(std::string_view text);
