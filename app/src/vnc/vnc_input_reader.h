#pragma once

#include "reader/reader_error.h"
#include "vnc/vnc_command.h"

#include <nlohmann/json.hpp>
#include <vector>

// {"t":"key","key":…,"down":…}, {"t":"pointer","x":…,"y":…,"buttons":…}, {"t":"clipboard","text":…}, or
// the same as an array with the tag first and the fields in that order.
ReadResult<VncInput> read_vnc_input(nlohmann::json const& value);
// An array of them; the first element that cannot be read fails the whole list.
ReadResult<std::vector<VncInput>> read_vnc_inputs(nlohmann::json const& value);
