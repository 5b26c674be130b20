#pragma once

#include "commands/command_error.h"
#include "sftp/sftp_client.h"
#include "sftp/sftp_task.h"
#include "sftp/transfer_records.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Who chooses a target: the transfer's client and group (for the names on the server), its direction
// and its policy.
struct TargetChooser {
    SftpClient& client;
    RequestGroup group;
    TransferDirection direction;
    ConflictPolicy policy;
};

// Where a finished file is to take its name. Only "overwrite" replaces what is there; "skip" and
// "rename" place the file only while the name is free, so no name is made before its file is complete.
struct Target {
    std::string path;
    // The candidate the name is (0: the destination itself).
    std::uint32_t candidate = 0;
    bool replaces = false;
};

using TargetChoice = std::expected<std::optional<Target>, CommandError>;

// The target of a job, or none when it is skipped; `exists` tells whether the destination itself
// exists. Downloads choose a local name, uploads a remote one. Session thread.
Task<TargetChoice> choose_target(TargetChooser chooser, TransferJob const& job, bool exists);
// The target after `taken` was found taken when the finished file was to be placed there: none for
// "skip", the next free candidate for "rename".
Task<TargetChoice> next_target(TargetChooser chooser, TransferJob const& job, Target const& taken);

// Whether the local path names anything, a dangling link included.
bool local_exists(std::string const& path);

// The partial name in the destination's folder under which a file is written until it is complete.
std::string temporary_path(std::string_view destination);
// The names "rename" tries: the destination itself (0), "name (n).ext" for 1 to 999, then the time.
inline constexpr std::uint32_t last_candidate = 1000;
std::string candidate_name(std::string const& destination, std::uint32_t n);
// "a/b.tar.gz" -> "a/b.tar (n).gz"; ".bashrc" -> ".bashrc (n)".
std::string numbered_name(std::string_view path, std::string_view number);
