#pragma once

#include "commands/arg_request.h"
#include "reader/reader_error.h"
#include "reader/struct_reader.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class App;

// One thing the user selected: an object {src, dstDir, name, isDir} or an array of the four values.
struct TransferItem {
    std::string src;
    std::string dst_dir;
    std::string name;
    bool is_dir = false;
};

// One file of a transfer: where it is read, where it goes, and its size as the walk found it.
struct TransferJob {
    std::string src;
    std::string dst;
    std::uint64_t size = 0;
};

enum class TransferDirection { Upload, Download };
enum class ConflictPolicy { Overwrite, Skip, Rename };

ReadResult<TransferItem> read_transfer_item(nlohmann::json const& value, RepeatedKeys repeated_keys = {});
ArgResult<std::vector<TransferItem>> read_transfer_items_arg(ArgRequest const& request);
ArgResult<TransferDirection> read_direction_arg(ArgRequest const& request);
ArgResult<ConflictPolicy> read_conflict_arg(ArgRequest const& request);

// Whether a progress event may be dropped when the last one went out a moment ago.
enum class Throttle { No, Yes };

// The counters and ids of one transfer, and the throttle of its "sftp://transfer" events. The transfer's
// thread only.
class TransferReporter {
public:
    using Clock = std::chrono::steady_clock;

    TransferReporter(App& app, std::string transfer_id, std::string session_id);

    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;

    // A throttled update is dropped, before anything is built, when less than 120 ms have passed since
    // the last event sent.
    void emit_transfer_progress(std::string_view state, std::optional<std::string_view> file,
        std::optional<std::string_view> message, Throttle throttle, Clock::time_point now = Clock::now());

    // The payload, for the tests of its form.
    std::string payload(std::string_view state, std::optional<std::string_view> file,
        std::optional<std::string_view> message) const;
    // Whether an update at `now` would be dropped.
    bool throttled(Clock::time_point now) const;

private:
    App& m_app;
    std::string m_transfer_id;
    std::string m_session_id;
    std::optional<Clock::time_point> m_last;
};
