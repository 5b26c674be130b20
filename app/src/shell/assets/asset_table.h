#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A Content-Security-Policy source expression ("sha256-…") for an inline script or style.
struct CspDigest {
    enum class Kind { Script, Style };
    Kind kind;
    std::string source;
};

// The front end's files, each a brotli stream, keyed by AssetPath. Immutable once built; the streams
// live in the executable's read-only data (or, in tests, in storage that outlives the table).
struct AssetTable {
    std::map<std::string, std::span<std::uint8_t const>, std::less<>> entries;
    std::vector<CspDigest> global_digests;
    std::map<std::string, std::vector<CspDigest>, std::less<>> page_digests;
};

// The lookup key of a request path: split at "/" and "\", empty and "." segments dropped, ".." kept as
// written (never resolved), joined behind one leading "/".
std::string asset_path(std::string_view path);

// The decompressed file, or nothing when the key is absent or its stream does not decode completely.
std::optional<std::vector<std::uint8_t>> asset_get(AssetTable const& table, std::string_view key);

// The global digests followed by the page's own.
std::vector<CspDigest> asset_csp_digests(AssetTable const& table, std::string_view page_key);
