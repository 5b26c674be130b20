#pragma once

#include "rdp/rdp_control.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

using FreeRdpMembers = std::set<std::string, std::less<>>;

// The members each settings object of the FreeRDP control knows; a put of another name fails as an
// automation call would.
FreeRdpMembers const& freerdp_top_members();
FreeRdpMembers const& freerdp_advanced_members();
FreeRdpMembers const& freerdp_secured_members();
FreeRdpMembers const& freerdp_transport_members();
FreeRdpMembers const& freerdp_prompt_members();

// The failure of a member the object does not know.
RdpError unknown_member(std::string_view name);

// Property values of one settings object, as put; read back typed when the control connects. UI
// thread.
class FreeRdpPropertyBag final : public RdpObject {
public:
    explicit FreeRdpPropertyBag(FreeRdpMembers const& members)
        : m_members(members)
    {
    }

    RdpResult<RdpValue> get(std::string_view name) override;
    RdpResult<void> put(std::string_view name, RdpValue value) override;
    RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue> arguments) override;

    std::optional<std::int32_t> number(std::string_view name) const;
    bool flag(std::string_view name, bool fallback) const;
    std::optional<std::string> text(std::string_view name) const;
    std::optional<SecretString> secret(std::string_view name) const;

private:
    FreeRdpMembers const& m_members;
    std::map<std::string, RdpValue, std::less<>> m_values;
};
