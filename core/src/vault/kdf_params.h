#pragma once

#include "error/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Argon2id parameters stored beside the wrapped data key.
struct KdfParams {
    std::vector<std::uint8_t> salt;
    std::uint32_t m_cost = 0; // KiB
    std::uint32_t t_cost = 0; // passes
    std::uint32_t p_cost = 0; // lanes

    bool operator==(KdfParams const&) const = default;
};

// The most stored parameters may ask for. They come from a file the user may have been handed (a
// restored backup), and an unlock runs on the UI thread: it must neither take all memory nor freeze
// the window for minutes.
inline constexpr std::uint32_t kdf_max_memory_kib = 1024 * 1024; // 1 GiB
inline constexpr std::uint32_t kdf_max_passes = 16;
inline constexpr std::uint32_t kdf_max_lanes = 16;

// The parameters of every new wrap: a fresh 16-byte salt, 64 MiB, 3 passes, 1 lane.
KdfParams kdf_params_new();

// {"salt":[…],"m_cost":…,"t_cost":…,"p_cost":…} without white space.
std::string kdf_params_to_json(KdfParams const& params);

// Reads the object form (keys in any order, unknown keys skipped, none twice) or the array form of
// four values in field order. Failures are Json errors.
Result<KdfParams> kdf_params_from_json(std::string_view text);
