#pragma once

#include "commands/command_error.h"
#include "sftp/sftp_session.h"
#include "sftp/transfer_cancel.h"
#include "sftp/transfer_records.h"

#include <expected>
#include <string>
#include <vector>

// Copies the items (walking folders, applying the policy, honouring the flag) and reports through the
// reporter. Success covers completion and cancellation; the flag tells them apart. Session thread.
Task<std::expected<void, CommandError>> transfer_worker(std::vector<TransferItem> items,
    TransferDirection direction, ConflictPolicy policy, SftpCore& core, TransferCancel const& cancel,
    TransferReporter& reporter);

// "a/b.tar.gz" -> "a/b.tar (n).gz"; ".bashrc" -> ".bashrc (n)".
std::string numbered_name(std::string_view path, std::string_view number);
// Each of " * : < > ? \ | becomes "_".
std::string sanitized_local_name(std::string_view name);
