/*
 * Keeps the controls of the open sessions and takes them down in a fixed order. The host map
 * exists once per thread, so a lookup finds only what the same thread registered, while the
 * control factory is one cell for the whole process.
 */
#include "rdp/rdp_hosts.h"

#include <fmt/format.h>

namespace {

RdpControlFactory& factory_cell()
{
    static RdpControlFactory factory;
    return factory;
}

} // namespace

void set_rdp_control_factory(RdpControlFactory factory)
{
    factory_cell() = std::move(factory);
}

RdpControlFactory const& rdp_control_factory()
{
    return factory_cell();
}

std::map<std::string, RdpHost, std::less<>>& rdp_hosts()
{
    thread_local std::map<std::string, RdpHost, std::less<>> hosts;
    return hosts;
}

std::shared_ptr<RdpControl> find_rdp_control(std::string_view session_id)
{
    auto& hosts = rdp_hosts();
    auto found = hosts.find(session_id);
    // The caller shares ownership, so the control outlives a close that happens during a call on
    // it.
    return found == hosts.end() ? nullptr : found->second.control;
}

std::vector<std::string> rdp_host_ids()
{
    std::vector<std::string> ids;
    for (auto const& [id, host] : rdp_hosts())
        ids.push_back(id);
    return ids;
}

void close_rdp_host(RdpHost host)
{
    if (!host.control)
        return;
    // A failed read or a value that is not a number counts as not connected, and the disconnect is
    // skipped.
    if (auto connected = host.control->get("Connected")) {
        if (rdp_value_to_int32(*connected).value_or(0) != 0)
            (void)host.control->call("Disconnect", std::vector<RdpValue> {});
    }
    // Unhooked only after the disconnect, so an event raised inside that call is still delivered.
    if (host.advised)
        host.control->unadvise();
    host.control->destroy_window();
    host.control.reset();
}

void close_rdp_session(std::string_view session_id)
{
    auto& hosts = rdp_hosts();
    auto found = hosts.find(session_id);
    if (found == hosts.end())
        return;
    // Taken out of the map before closing, because events raised by the disconnect may look up or
    // change the map.
    RdpHost host = std::move(found->second);
    hosts.erase(found);
    close_rdp_host(std::move(host));
}

void close_all_rdp_sessions()
{
    // Runs over a copy of the ids, since each close erases an entry.
    for (auto const& id : rdp_host_ids())
        close_rdp_session(id);
}

void raise_rdp_host(std::string_view session_id)
{
    if (auto control = find_rdp_control(session_id))
        control->raise();
}

std::string com_error_text(RdpError const& error)
{
    // The cast shows a negative HRESULT as its bit pattern: -2147467259 becomes 0x80004005.
    auto const code = fmt::format("HRESULT(0x{:08X})", static_cast<std::uint32_t>(error.hresult));
    if (error.description.empty())
        return code;
    return fmt::format("{} ({})", error.description, code);
}
