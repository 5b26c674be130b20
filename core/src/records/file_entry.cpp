/*
 * Turns folder listing entries into compact JSON. write_file_entries builds the array and puts the
 * commas between entries, while write_file_entry appends one object to the caller's string, field
 * by field. The field helpers keep no state: they look at the last character already in the string
 * to decide whether a comma is due, so the opening brace must be written before the first field.
 */
#include "records/file_entry.h"

#include "records/record_writers.h"
#include "text/unicode_text.h"

#include <fmt/format.h>

#include <iterator>

namespace {

// A text value ending in a brace, such as the name "a{", does not suppress the next comma, because
// its closing quote is then the last character.
void separate(std::string& out)
{
    if (!out.empty() && out.back() != '{')
        out += ',';
}

void write_literal_field(std::string& out, std::string_view key, std::string_view literal)
{
    separate(out);
    out += '"';
    out += key;
    out += "\":";
    out += literal;
}

Result<void> write_text_field(std::string& out, std::string_view key, std::string_view value)
{
    separate(out);
    return write_string_field(out, key, value);
}

} // namespace

Result<void> write_file_entry(std::string& out, FileEntry const& entry)
{
    out += '{';
    TRY(write_text_field(out, "name", lossy_utf8(entry.name)));
    TRY(write_text_field(out, "path", lossy_utf8(entry.path)));
    write_literal_field(out, "isDir", entry.is_dir ? "true" : "false");
    write_literal_field(out, "isLink", entry.is_link ? "true" : "false");
    write_u64_field(out, "size", entry.size);
    if (entry.modified)
        write_literal_field(out, "modified", fmt::format("{}", *entry.modified));
    else
        write_literal_field(out, "modified", "null");
    if (entry.permissions)
        TRY(write_text_field(out, "permissions", *entry.permissions));
    else
        write_literal_field(out, "permissions", "null");
    out += '}';
    return {};
}

void write_u64_field(std::string& out, std::string_view key, std::uint64_t value)
{
    separate(out);
    out += '"';
    out += key;
    out += "\":";
    fmt::format_to(std::back_inserter(out), "{}", value);
}

Result<std::string> write_file_entries(std::vector<FileEntry> const& entries)
{
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        // A failed entry discards the whole array, whereas a direct caller of write_file_entry is
        // left with an unfinished object in its string.
        TRY(write_file_entry(out, entries[i]));
    }
    out += ']';
    return out;
}
