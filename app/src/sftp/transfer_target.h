#pragma once

#include "commands/command_error.h"
#include "sftp/sftp_task.h"
#include "sftp/transfer_plan.h"
#include "sftp/transfer_records.h"

#include <expected>
#include <optional>
#include <string>

class TransferSchedule;

// Where a file is copied to, and whether the copy made that name: the reservation that "skip" and
// "rename" hold until the finished file replaces it, and that a failure or cancel gives up.
struct Target {
    std::string path;
    bool reserved = false;
};

using TargetChoice = std::expected<std::optional<Target>, CommandError>;

// The target of a job, or none when it is skipped; "skip" and "rename" reserve their name with an
// exclusive create, so a failed existence test never overwrites a file. Downloads choose a local name,
// uploads a remote one; `exists` tells whether the destination itself exists. Session thread.
Task<TargetChoice> choose_target(
    TransferSchedule& schedule, TransferDirection direction, TransferJob const& job, bool exists);

// Whether the local path names anything, a dangling link included.
bool local_exists(std::string const& path);
