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
