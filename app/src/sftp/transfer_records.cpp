/*
 * Turns the JSON arguments of a transfer call into typed items, a direction and a conflict policy,
 * and reports a transfer's progress back as JSON events. On the way in, a table of field readers
 * drives the parsing of each item, and its paths are then checked for the side that the direction
 * gives them. On the way out, a reporter builds one object from its ids and running counters and
 * broadcasts it, dropping throttled events that come too soon after the last one sent.
 */
#include "sftp/transfer_records.h"

#include "commands/arg_readers.h"
#include "reader/value_readers.h"
#include "records/file_entry.h"
#include "state/app.h"
#include "text/unicode_text.h"

#include <array>
#include <fmt/format.h>

namespace {

using namespace std::chrono_literals;

constexpr std::array<FieldReader<TransferItem>, 4> item_fields { {
    { "src", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&TransferItem::src, &read_string> },
    { "dstDir", IfKeyMissing::Fail, IfElementMissing::Fail,
        &read_into<&TransferItem::dst_dir, &read_string> },
    { "name", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&TransferItem::name, &read_string> },
    { "isDir", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&TransferItem::is_dir, &read_bool> },
} };

constexpr StructShape<TransferItem> item_shape { "TransferItem", item_fields };

// A name's position here is cast straight to the enum value, so both lists must keep the order of
// their enums: "download" gives index 1.
constexpr std::array<std::string_view, 2> direction_names { "upload", "download" };
constexpr std::array<std::string_view, 3> conflict_names { "overwrite", "skip", "rename" };

void write_text_field(std::string& out, std::string_view key, std::optional<std::string_view> value)
{
    out += fmt::format(",\"{}\":", key);
    if (!value) {
        out += "null";
        return;
    }
    // The JSON library's dump() throws on invalid UTF-8, and file names may hold any bytes, so the
    // text is converted first.
    out += nlohmann::json(lossy_utf8(*value)).dump();
}

} // namespace

ReadResult<TransferItem> read_transfer_item(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, item_shape, repeated_keys);
}

// Each path is refused as the path arguments are; which side it names follows from the call's direction,
// which is read before the items.
ArgResult<std::vector<TransferItem>> read_transfer_items_arg(ArgRequest const& request)
{
    auto items = TRY(
        read_record_list_with<TransferItem>(request, [](nlohmann::json const& value, RepeatedKeys repeated) {
            return read_transfer_item(value, repeated);
        }));
    auto const direction = TRY(read_direction_arg(ArgRequest { request.call, "direction" }));
    auto const source = direction == TransferDirection::Download ? PathSide::Remote : PathSide::Local;
    auto const destination = direction == TransferDirection::Download ? PathSide::Local : PathSide::Remote;
    // For an upload, src is checked as a local path, dstDir and name as remote ones; a download
    // swaps the sides. The first path refused fails the whole list.
    for (auto const& item : items) {
        TRY(check_path(item.src, source));
        TRY(check_path(item.dst_dir, destination));
        TRY(check_path(item.name, destination));
    }
    return items;
}

ArgResult<TransferDirection> read_direction_arg(ArgRequest const& request)
{
    return read_arg_with(request, [](nlohmann::json const& value) -> ReadResult<TransferDirection> {
        return static_cast<TransferDirection>(TRY(read_variant_index(value, direction_names)));
    });
}

ArgResult<ConflictPolicy> read_conflict_arg(ArgRequest const& request)
{
    return read_arg_with(request, [](nlohmann::json const& value) -> ReadResult<ConflictPolicy> {
        return static_cast<ConflictPolicy>(TRY(read_variant_index(value, conflict_names)));
    });
}

TransferReporter::TransferReporter(App& app, std::string transfer_id, std::string session_id)
    : m_app(app)
    , m_transfer_id(std::move(transfer_id))
    , m_session_id(std::move(session_id))
{
}

bool TransferReporter::throttled(Clock::time_point now) const
{
    if (!m_last)
        return false;
    // A time before the last event counts as too soon. With an event sent at 1000 ms, one at 1119
    // ms is held back and one at 1120 ms passes.
    return now < *m_last || now - *m_last < 120ms;
}

std::string TransferReporter::payload(std::string_view state, std::optional<std::string_view> file,
    std::optional<std::string_view> message) const
{
    std::string out = "{";
    write_text_field(out, "transferId", m_transfer_id);
    // Each field writes its own leading comma, so the text now starts with {, and the character at
    // index 1 has to go.
    out.erase(1, 1);
    write_text_field(out, "sessionId", m_session_id);
    write_text_field(out, "state", state);
    write_text_field(out, "file", file);
    write_u64_field(out, "bytes", bytes);
    write_u64_field(out, "total", total);
    write_u64_field(out, "filesDone", files_done);
    write_u64_field(out, "filesTotal", files_total);
    write_text_field(out, "message", message);
    out += '}';
    return out;
}

void TransferReporter::emit_transfer_progress(std::string_view state, std::optional<std::string_view> file,
    std::optional<std::string_view> message, Throttle throttle, Clock::time_point now)
{
    if (throttle == Throttle::Yes && throttled(now))
        return;
    // Unthrottled events restart the interval too, while a dropped one leaves it alone and is not
    // sent later.
    m_last = now;
    m_app.host().broadcast("sftp://transfer", payload(state, file, message));
}
