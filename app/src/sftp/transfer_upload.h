#pragma once

#include "sftp/transfer_schedule.h"

#include <cstddef>

// Copies the schedule's job `index` to the server into a temporary file beside its remote target,
// which replaces the target once the file is complete; a failure or cancel leaves neither behind.
// Session thread.
Task<TransferSchedule::Outcome> upload_file(TransferSchedule& schedule, std::size_t index);
