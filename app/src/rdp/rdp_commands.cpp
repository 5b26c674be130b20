/*
 * Connects named commands to the RDP controls registered by session id. Rectangles are converted
 * to device pixels with the window's current scale factor before they reach a control. A view or
 * close command for a session without a control does nothing and still succeeds, unless it needs a
 * scale that cannot be read. All handlers are registered as Sync and share the host map of the
 * thread they run on.
 */
#include "rdp/rdp_commands.h"

#include "commands/command_row.h"
#include "commands/device_pixels.h"
#include "rdp/rdp_hosts.h"
#include "rdp/rdp_session.h"
#include "rdp/rdp_settings.h"

namespace {

CommandResult rdp_open(std::shared_ptr<HostWindow> window, App& app, std::string session_id,
    std::string connection_id, Bounds bounds, std::optional<LoginOverride> login)
{
    TRY(open_rdp_session(app, *window, std::move(session_id), connection_id, bounds, std::move(login)));
    return unit_reply();
}

CommandResult rdp_close(std::string session_id)
{
    close_rdp_session(session_id);
    return unit_reply();
}

std::expected<double, CommandError> scale_of(HostWindow const& window)
{
    auto const scale = window.scale_factor();
    if (!scale)
        return std::unexpected(CommandError::core(scale.error()));
    return *scale;
}

RdpRect device_rect(Bounds const& bounds, double scale)
{
    return RdpRect { device_pixels(bounds.x, scale), device_pixels(bounds.y, scale),
        device_pixels(bounds.width, scale), device_pixels(bounds.height, scale) };
}

CommandResult rdp_set_bounds(std::shared_ptr<HostWindow> window, std::string session_id, Bounds bounds)
{
    // The scale is read before the lookup, so an unknown scale is an error even when no control is
    // registered.
    auto const rect = device_rect(bounds, TRY(scale_of(*window)));
    // A collapsed panel still gives a window of at least 1 by 1: 640 by 0 is placed as 640 by 1.
    if (auto control = find_rdp_control(session_id))
        control->place({ rect.x, rect.y, std::max(rect.width, 1), std::max(rect.height, 1) });
    return unit_reply();
}

CommandResult rdp_set_visible(std::string session_id, bool visible)
{
    auto control = find_rdp_control(session_id);
    if (!control)
        return unit_reply();
    control->show(visible);
    // Only showing changes the stacking order; a control that is being hidden stays where it was.
    if (visible)
        control->raise();
    return unit_reply();
}

CommandResult rdp_focus(std::string session_id)
{
    if (auto control = find_rdp_control(session_id))
        control->focus();
    return unit_reply();
}

CommandResult rdp_update_display(std::string session_id)
{
    auto control = find_rdp_control(session_id);
    if (!control)
        return unit_reply();
    auto const client = control->client_rect();
    // The lower bound of 200 is applied while the value is still signed, so the cast never sees a
    // negative number.
    auto const height = static_cast<std::uint32_t>(std::max(client.height, 200));
    // Clearing the lowest bit rounds the width down to an even number: 1367 becomes 1366. The
    // bound of 200 is even itself, so the result never falls below it.
    auto const width = static_cast<std::uint32_t>(std::max(client.width, 200)) & ~1u;
    (void)control->call("UpdateSessionDisplaySettings",
        rdp_arguments(
            width, height, width, height, std::uint32_t { 0 }, std::uint32_t { 100 }, std::uint32_t { 100 }));
    return unit_reply();
}

ArgResult<std::vector<Bounds>> read_cutouts_arg(ArgRequest const& request)
{
    return read_record_list_with<Bounds>(request,
        [](nlohmann::json const& value, RepeatedKeys repeated) { return read_bounds(value, repeated); });
}

CommandResult rdp_set_cutouts(
    std::shared_ptr<HostWindow> window, std::string session_id, std::vector<Bounds> cutouts)
{
    // Read even for an empty list, so that a window whose scale is unknown is reported either way.
    auto const scale = TRY(scale_of(*window));
    // An empty list is not skipped: the control then receives an empty set of holes.
    std::vector<RdpRect> holes;
    holes.reserve(cutouts.size());
    for (auto const& cutout : cutouts)
        holes.push_back(device_rect(cutout, scale));
    if (auto control = find_rdp_control(session_id))
        control->set_cutouts(holes);
    return unit_reply();
}

} // namespace

void register_rdp_commands(CommandTable& table)
{
    // The parameter readers stand in the order of the handler's parameters, so a change to a
    // handler's signature has to be repeated here.
    table.add(make_command("rdp_open", CommandKind::Sync, rdp_open, param::window(), param::context(),
        param::text("sessionId"), param::text("connectionId"), param::bounds("bounds"), param::login()));
    table.add(make_command("rdp_close", CommandKind::Sync, rdp_close, param::text("sessionId")));
    table.add(make_command("rdp_set_bounds", CommandKind::Sync, rdp_set_bounds, param::window(),
        param::text("sessionId"), param::bounds("bounds")));
    table.add(make_command("rdp_set_visible", CommandKind::Sync, rdp_set_visible, param::text("sessionId"),
        param::flag("visible")));
    table.add(make_command("rdp_focus", CommandKind::Sync, rdp_focus, param::text("sessionId")));
    table.add(
        make_command("rdp_update_display", CommandKind::Sync, rdp_update_display, param::text("sessionId")));
    table.add(make_command("rdp_set_cutouts", CommandKind::Sync, rdp_set_cutouts, param::window(),
        param::text("sessionId"), param::Keyed<&read_cutouts_arg> { "cutouts" }));
}
