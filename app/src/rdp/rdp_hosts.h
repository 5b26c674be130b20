#pragma once

#include "commands/host.h"
#include "rdp/rdp_control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One hosted control: the control with its native window, and whether its events are hooked.
struct RdpHost {
    std::shared_ptr<RdpControl> control;
    bool advised = false;
};

// Makes the control and its native window in the calling window at a device rectangle, not shown.
using RdpControlFactory
    = std::function<RdpResult<std::shared_ptr<RdpControl>>(HostWindow& window, RdpRect rect)>;

// The factory rdp_open uses; the shell sets the real control, tests a fake. Without one, opening
// fails. UI thread.
void set_rdp_control_factory(RdpControlFactory factory);
RdpControlFactory const& rdp_control_factory();

// The open hosts of the UI thread by session id. Each access is one map operation: a control may
// raise events that look the map up again from inside a call on it.
std::map<std::string, RdpHost, std::less<>>& rdp_hosts();
// The host registered under the id, or null.
std::shared_ptr<RdpControl> find_rdp_control(std::string_view session_id);
std::vector<std::string> rdp_host_ids();

// Disconnects a connected control, unhooks its events, destroys its window and releases it; every
// failure is ignored.
void close_rdp_host(RdpHost host);
// Removes the entry (if any) and then closes it.
void close_rdp_session(std::string_view session_id);
// At exit: closes every host.
void close_all_rdp_sessions();
// Top of the stacking order and redrawn, when the host is registered.
void raise_rdp_host(std::string_view session_id);

// "{description} (HRESULT(0x…))", or the HRESULT form alone without a description.
std::string com_error_text(RdpError const& error);
