/*
 * Turns request paths into table keys and decompresses the brotli streams stored under them.
 * asset_get and asset_csp_digests look keys up exactly as given, so a path has to go through
 * asset_path first. The table is only read; each call returns fresh copies.
 */
#include "shell/assets/asset_table.h"

#include "handle/freer.h"

#include <brotli/decode.h>
#include <memory>

namespace {

using BrotliDecoder = std::unique_ptr<BrotliDecoderState, Freer<BrotliDecoderDestroyInstance>>;

// Serves as both the most input offered to the decoder at a time and the size of the output
// buffer.
constexpr std::size_t block_size = 4096;

} // namespace

// For example, "a//./b\c" becomes "/a/b/c", while "" and "." both become "/".
std::string asset_path(std::string_view path)
{
    std::string key;
    std::size_t start = 0;
    // The last segment has no separator, so end becomes path.size() and start one more, which ends
    // the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        key += '/';
        key += segment;
    }
    return key.empty() ? std::string("/") : key;
}

std::optional<std::vector<std::uint8_t>> asset_get(AssetTable const& table, std::string_view key)
{
    auto entry = table.entries.find(key);
    if (entry == table.entries.end())
        return std::nullopt;
    std::span<std::uint8_t const> input = entry->second;

    BrotliDecoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::vector<std::uint8_t> output;
    // Only a first guess from the compressed size; the vector grows as blocks arrive.
    output.reserve(input.size());
    std::uint8_t block[block_size];
    std::size_t offset = 0;
    for (;;) {
        std::size_t window = std::min(block_size, input.size() - offset);
        std::uint8_t const* next_in = input.data() + offset;
        std::size_t available_in = window;
        BrotliDecoderResult result;
        // One window of input can expand to far more than a block, so the buffer is emptied until
        // the decoder stops asking for room.
        do {
            std::uint8_t* next_out = block;
            std::size_t available_out = block_size;
            result = BrotliDecoderDecompressStream(
                decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
            output.insert(output.end(), block, next_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        // Counts only the bytes the decoder consumed; the rest are offered again in the next
        // window.
        offset += window - available_in;
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return output;
        // A truncated stream asks for more input than the table holds.
        if (result == BROTLI_DECODER_RESULT_ERROR || offset == input.size())
            return std::nullopt;
    }
}

std::vector<CspDigest> asset_csp_digests(AssetTable const& table, std::string_view page_key)
{
    // A copy, so that the page's digests never end up in the table's global list.
    std::vector<CspDigest> digests = table.global_digests;
    if (auto page = table.page_digests.find(page_key); page != table.page_digests.end())
        digests.insert(digests.end(), page->second.begin(), page->second.end());
    return digests;
}
