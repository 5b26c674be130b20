#include "import/royal_import.h"

#include "handle/freer.h"
#include "text/unicode_text.h"

#include <array>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr std::string_view not_a_document_text
    = "Die Datei ist kein lesbares Royal-TS-Dokument. Mit Kennwort verschlüsselte Dokumente bitte in "
      "Royal TS zuerst ohne Dokumentkennwort speichern.";

CoreError too_large()
{
    return CoreError::invalid(std::string(royal_too_large_text));
}

CoreError zip_failure(std::string_view text)
{
    return CoreError::invalid(fmt::format("ZIP: {}", text));
}

std::string zip_error_text(zip_error_t* error)
{
    return zip_error_strerror(error);
}

using ZipArchive = std::unique_ptr<zip_t, Freer<zip_discard>>;
using ZipFile = std::unique_ptr<zip_file_t, Freer<zip_fclose>>;

// Entry 0 read into memory; nothing is extracted to disk and no other entry is looked at.
Result<std::string> unzip_first_entry(std::span<std::uint8_t const> bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source does not copy the buffer, which outlives the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        auto text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(zip_failure(text));
    }
    ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        auto text = zip_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(zip_failure(text));
    }
    zip_error_fini(&error);

    if (zip_get_num_entries(archive.get(), 0) <= 0)
        return std::unexpected(zip_failure("specified file not found in archive"));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), 0, 0, &stat) != 0)
        return std::unexpected(zip_failure(zip_strerror(archive.get())));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return std::unexpected(zip_failure("unsupported Zip archive: Password required to decrypt file"));
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > royal_size_cap)
        return std::unexpected(too_large());

    ZipFile file(zip_fopen_index(archive.get(), 0, 0));
    if (!file)
        return std::unexpected(zip_failure(zip_strerror(archive.get())));
    std::string data;
    if (stat.valid & ZIP_STAT_SIZE)
        data.reserve(stat.size);
    // The declared size is only a claim: the bytes are counted as they come.
    std::array<char, 65536> chunk;
    for (;;) {
        auto const got = zip_fread(file.get(), chunk.data(), chunk.size());
        if (got < 0)
            return std::unexpected(CoreError::io(zip_file_strerror(file.get())));
        if (got == 0)
            break;
        if (data.size() + static_cast<std::size_t>(got) > royal_size_cap)
            return std::unexpected(too_large());
        data.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return data;
}

std::string zlib_text(z_stream const& stream, int code)
{
    if (stream.msg != nullptr)
        return stream.msg;
    return zError(code);
}

// Deflate cannot pack more than 1032 bytes into one.
constexpr std::uint64_t deflate_max_ratio = 1032;

// The unpacked size the stream's last four bytes declare (of its last member, modulo 2^32). Only a
// claim, but a true size is never below it, so a claim above the cap refuses the stream before any of
// it is inflated. A claim that these bytes could not hold is no trailer at all (a stream cut short),
// and inflating reports that. Header, empty deflate block and trailer take at least 18 bytes.
std::optional<std::uint32_t> declared_unpacked_size(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() < 18)
        return std::nullopt;
    auto const tail = bytes.last(4);
    auto const claim = static_cast<std::uint32_t>(tail[0]) | static_cast<std::uint32_t>(tail[1]) << 8
        | static_cast<std::uint32_t>(tail[2]) << 16 | static_cast<std::uint32_t>(tail[3]) << 24;
    if (claim > bytes.size() * deflate_max_ratio)
        return std::nullopt;
    return claim;
}

// Every member of the stream, one after another, counted against the cap as it inflates.
Result<std::string> gunzip(std::span<std::uint8_t const> bytes)
{
    auto const declared = declared_unpacked_size(bytes);
    if (declared && *declared > royal_size_cap)
        return std::unexpected(too_large());
    z_stream stream {};
    if (int const rc = inflateInit2(&stream, 16 + MAX_WBITS); rc != Z_OK)
        return std::unexpected(CoreError::io(zlib_text(stream, rc)));
    std::unique_ptr<z_stream, Freer<inflateEnd>> guard(&stream);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());

    std::string data;
    // Room for what the stream claims, so that growing the text never holds two copies of it; pages
    // that a false claim leaves unused are never touched.
    if (declared)
        data.reserve(*declared);
    std::array<char, 65536> chunk;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = chunk.size();
        int const rc = inflate(&stream, Z_NO_FLUSH);
        auto const produced = chunk.size() - stream.avail_out;
        if (data.size() + produced > royal_size_cap)
            return std::unexpected(too_large());
        data.append(chunk.data(), produced);
        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0)
                return data;
            // Another member follows.
            if (int const reset = inflateReset(&stream); reset != Z_OK)
                return std::unexpected(CoreError::io(zlib_text(stream, reset)));
            continue;
        }
        if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            return std::unexpected(CoreError::io("Der gzip-Datenstrom endet vorzeitig."));
        if (rc != Z_OK)
            return std::unexpected(CoreError::io(zlib_text(stream, rc)));
    }
}

// Steps after the unpacking: the bytes as UTF-8 with replacements, without leading byte order marks,
// refused unless the first visible character is "<".
Result<std::string> document_text(std::string raw)
{
    auto text = utf8_with_replacement(std::move(raw));
    std::size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with("\uFEFF"))
        marks += 3;
    text.erase(0, marks);
    auto const visible = trim_white_space(text);
    if (visible.empty() || visible.front() != '<')
        return std::unexpected(CoreError::invalid(std::string(not_a_document_text)));
    return text;
}

} // namespace

Result<std::string> load_royal_document(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() > royal_size_cap)
        return std::unexpected(too_large());
    if (bytes.size() >= 2 && bytes[0] == 0x50 && bytes[1] == 0x4B)
        return document_text(TRY(unzip_first_entry(bytes)));
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
        return document_text(TRY(gunzip(bytes)));
    return document_text(std::string(bytes.begin(), bytes.end()));
}

Result<std::string> load_royal_document(std::string bytes)
{
    auto const packed = bytes.size() >= 2
        && ((bytes[0] == '\x50' && bytes[1] == '\x4B') || (bytes[0] == '\x1F' && bytes[1] == '\x8B'));
    if (packed || bytes.size() > royal_size_cap)
        return load_royal_document(
            std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
    return document_text(std::move(bytes));
}
