#pragma once

#include "error/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a local or remote folder listing, as the file panes show it.
struct FileEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    bool is_link = false;
    std::uint64_t size = 0;
    // Milliseconds since 1970; none when the time is not known.
    std::optional<std::int64_t> modified {};
    // Ten-character mode text of a remote entry ("drwxr-xr-x"); none for local entries.
    std::optional<std::string> permissions {};

    bool operator==(FileEntry const&) const = default;
};

// The entries as a compact JSON array of objects with the keys name, path, isDir, isLink, size, modified
// and permissions in this order. Names and paths that are not valid UTF-8 are written with U+FFFD in
// place of each bad byte, so a listing never fails on a name; the result is an error only for a
// permissions text that is not UTF-8.
Result<std::string> write_file_entries(std::vector<FileEntry> const& entries);
// One entry of that array appended to `out`, for a listing written as it is read.
Result<void> write_file_entry(std::string& out, FileEntry const& entry);

// One member "key":value with the value as an exact unsigned decimal (never through a double), preceded
// by a comma unless `out` is empty or ends with the object's opening brace. Keys are the program's own
// names and are written as they are.
void write_u64_field(std::string& out, std::string_view key, std::uint64_t value);
