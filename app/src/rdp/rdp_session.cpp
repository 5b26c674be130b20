/*
 * Builds an RDP control for a stored connection and starts connecting it. The connection and its
 * login are resolved and checked first; only then is an older host of the same session closed and
 * a new control created, hooked to its event sink, configured, placed and told to connect.
 * Configuration runs through a writer that remembers the first required failure, so the long
 * series of puts needs few checks in between. The host enters the map only once the connect call
 * has succeeded; a failure after its creation closes it again.
 */
#include "rdp/rdp_session.h"

#include "commands/device_pixels.h"
#include "net/endpoint.h"
#include "rdp/rdp_events.h"
#include "rdp/rdp_hosts.h"
#include "rdp/rdp_settings.h"
#include "state/app.h"
#include "state/session_target.h"
#include "vault/zeroize.h"

#include <fmt/format.h>

namespace {

CommandError control_start_error(RdpError const& error)
{
    return CommandError::message(
        fmt::format("RDP-Control konnte nicht gestartet werden: {}", com_error_text(error)));
}

// The first of the names whose value is a settings object.
RdpResult<std::shared_ptr<RdpObject>> get_first_dispatch_property(
    RdpObject& object, std::initializer_list<std::string_view> names)
{
    // Returned as it stands only for an empty list; otherwise the error of the last name tried is
    // reported.
    RdpError last { rdp_error::unknown_name, "" };
    for (auto name : names) {
        auto value = object.get(name);
        if (!value) {
            last = value.error();
            continue;
        }
        // A value of another type or a null object does not end the search. Callers list the
        // highest version first, so the first match is the highest one the control offers.
        if (auto const* child = std::get_if<std::shared_ptr<RdpObject>>(&*value); child && *child)
            return *child;
        last = RdpError { rdp_error::type_mismatch, "" };
    }
    return std::unexpected(last);
}

enum class Required { No, Yes };

// Puts in order; a required failure is kept as the first error, optional ones are dropped.
class PropertyWriter {
public:
    void put(RdpObject& object, std::string_view name, RdpValue value, Required required)
    {
        // After a required failure nothing more reaches the control: if "RDPPort" is refused, the
        // password that follows it is never handed over.
        if (m_failure)
            return;
        auto result = object.put(name, std::move(value));
        if (!result && required == Required::Yes)
            m_failure = result.error();
    }
    void fail(RdpError error)
    {
        // An earlier failure is kept, as it is the one that stopped the writing.
        if (!m_failure)
            m_failure = std::move(error);
    }
    std::optional<RdpError> const& failure() const { return m_failure; }

private:
    std::optional<RdpError> m_failure;
};

void disable_credential_prompts(RdpControl& control)
{
    // The results are dropped, so a control that lacks one of these properties still opens. The
    // first interface covers both names of the fallback, which is therefore tried only when the
    // first is missing.
    if (auto five = control.query_interface("IMsRdpClientNonScriptable5")) {
        for (auto name : { "PromptForCredentials", "ShowRedirectionWarningDialog",
                 "WarnAboutPrinterRedirection", "AllowCredentialSaving", "AllowPromptingForCredentials" })
            (void)five->put(name, false);
        return;
    }
    if (auto three = control.query_interface("IMsRdpClientNonScriptable3")) {
        (void)three->put("PromptForCredentials", false);
        (void)three->put("ShowRedirectionWarningDialog", false);
    }
}

// The destructor wipes the user name. Declaring it suppresses the implicit move, so the move
// constructor is defaulted by hand, and with it the type can no longer be copied.
struct Login {
    std::optional<std::string> user;
    std::optional<SecretString> password;

    Login() = default;
    Login(Login&&) = default;
    ~Login()
    {
        if (user)
            wipe_string(*user);
    }
};

// Only a password credential gives the control a password: a key credential's secret is a private
// key, which must never be sent as a password.
Login login_for_control(std::optional<SessionLogin>& login)
{
    if (!login)
        return {};
    Login taken;
    // The user name is taken for every kind of credential, so with a key credential the control
    // gets a name but no password.
    taken.user = login->username;
    if (login->kind == CredentialKind::Password && login->password)
        taken.password = SecretString(login->password->view());
    return taken;
}

// Failures are only recorded in the writer; the caller must check failure() before it connects.
// The basic properties come first, then the advanced settings, then the optional groups and the
// gateway.
void set_properties(PropertyWriter& writer, RdpControl& control, std::string const& host, std::uint16_t port,
    RdpSettings const& settings, Login& login, RdpRect rect)
{
    writer.put(control, "Server", host, Required::Yes);
    // Name and domain are worked out together, and either may be absent; its property is then left
    // untouched.
    auto user = rdp_user(login.user, settings.domain);
    if (user.user_name)
        writer.put(control, "UserName", *user.user_name, Required::Yes);
    if (user.domain)
        writer.put(control, "Domain", *user.domain, Required::Yes);
    writer.put(control, "DesktopWidth", desktop_width(settings, rect.width), Required::Yes);
    writer.put(control, "DesktopHeight", desktop_height(settings, rect.height), Required::Yes);
    writer.put(control, "ColorDepth",
        static_cast<std::int32_t>(static_cast<std::uint32_t>(settings.color_depth)), Required::Yes);
    // The lookups below talk to the control directly, not through the writer, so a recorded
    // failure has to stop the function here.
    if (writer.failure())
        return;

    auto advanced = get_first_dispatch_property(control,
        { "AdvancedSettings9", "AdvancedSettings8", "AdvancedSettings7", "AdvancedSettings6",
            "AdvancedSettings5" });
    if (!advanced)
        return writer.fail(advanced.error());
    auto& a = **advanced;
    writer.put(a, "RDPPort", std::int32_t { port }, Required::Yes);
    // Moved, not copied: login.password must not be used after this.
    if (login.password)
        writer.put(a, "ClearTextPassword", std::move(*login.password), Required::Yes);
    // From here on the advanced settings are optional, so a control that does not know one of them
    // can still connect.
    writer.put(a, "EnableCredSspSupport", settings.nla, Required::No);
    writer.put(a, "SmartSizing", settings.smart_sizing, Required::No);
    writer.put(a, "RedirectClipboard", settings.redirect_clipboard, Required::No);
    writer.put(a, "RedirectDrives", settings.redirect_drives, Required::No);
    writer.put(a, "RedirectPrinters", settings.redirect_printers, Required::No);
    writer.put(a, "ConnectToAdministerServer", settings.admin_session, Required::No);
    writer.put(a, "AudioRedirectionMode", std::int32_t { settings.redirect_audio ? 0 : 2 }, Required::No);
    writer.put(a, "EnableAutoReconnect", true, Required::No);
    writer.put(a, "MaxReconnectAttempts", std::int32_t { 20 }, Required::No);
    writer.put(a, "AuthenticationLevel", std::int32_t { 2 }, Required::No);
    writer.put(a, "ContainerHandledFullScreen", std::int32_t { 1 }, Required::No);
    writer.put(a, "GrabFocusOnConnect", true, Required::No);
    writer.put(a, "DisplayConnectionBar", false, Required::No);
    writer.put(a, "allowBackgroundInput", std::int32_t { 1 }, Required::No);
    if (writer.failure())
        return;

    // Without a secured settings object the keyboard hook keeps the control's own default, and
    // this is no failure.
    if (auto secured = get_first_dispatch_property(control, { "SecuredSettings3", "SecuredSettings2" }))
        writer.put(
            **secured, "KeyboardHookMode", static_cast<std::int32_t>(settings.keyboard_hook), Required::No);
    disable_credential_prompts(control);

    if (!settings.gateway_host)
        return;
    auto transport = get_first_dispatch_property(
        control, { "TransportSettings4", "TransportSettings3", "TransportSettings2", "TransportSettings" });
    // Required once a gateway is configured: carrying on would connect without the gateway that
    // the settings ask for.
    if (!transport)
        return writer.fail(transport.error());
    auto& t = **transport;
    writer.put(t, "GatewayHostname", *settings.gateway_host, Required::Yes);
    writer.put(t, "GatewayUsageMethod", std::int32_t { 1 }, Required::Yes);
    writer.put(t, "GatewayProfileUsageMethod", std::int32_t { 1 }, Required::Yes);
    writer.put(t, "GatewayCredSharing", std::int32_t { 1 }, Required::No);
}

std::expected<void, CommandError> open_resolved(
    App& app, HostWindow& window, std::string const& session_id, Bounds bounds, ResolvedSession& resolved)
{
    auto const& connection = resolved.connection;
    if (connection.protocol != Protocol::Rdp)
        return std::unexpected(CommandError::message("Keine RDP-Verbindung."));
    auto const [host, port] = TRY(connection_endpoint(connection, Protocol::Rdp));
    auto const settings = read_rdp_settings(connection.settings);
    auto login = login_for_control(resolved.login);

    auto const scale = window.scale_factor();
    if (!scale)
        return std::unexpected(CommandError::core(scale.error()));
    RdpRect const rect { device_pixels(bounds.x, *scale), device_pixels(bounds.y, *scale),
        device_pixels(bounds.width, *scale), device_pixels(bounds.height, *scale) };

    // Closed only after protocol, endpoint and scale have passed, so an error in those leaves a
    // running session alone. A failure from here on does not bring the old session back.
    close_rdp_session(session_id);

    auto const& factory = rdp_control_factory();
    // An empty std::function would throw when called, so a factory that was never set becomes a
    // normal error.
    if (!factory)
        return std::unexpected(control_start_error({ rdp_error::failed, "Kein RDP-Control verfügbar." }));
    // The window gets at least 1 by 1, while rect keeps the measured size, from which the desktop
    // size is derived later.
    auto created = factory(window, { rect.x, rect.y, std::max(rect.width, 1), std::max(rect.height, 1) });
    if (!created)
        return std::unexpected(control_start_error(created.error()));
    RdpHost built { std::move(*created), false };

    // Hooked before the settings and the connect call, so events raised inside either one already
    // reach the sink. The handler shares ownership of the sink and keeps it alive.
    auto sink = std::make_shared<RdpEventSink>(app, session_id, std::weak_ptr<RdpControl>(built.control));
    // A failed hook does not stop the session: it opens without events, and the false flag makes
    // the later close skip the unhooking.
    built.advised
        = built.control->advise([sink](RdpControlEvent& event) { sink->on_event(event); }).has_value();

    PropertyWriter writer;
    set_properties(writer, *built.control, host, port, settings, login, rect);
    if (auto failure = writer.failure()) {
        close_rdp_host(std::move(built));
        return std::unexpected(control_start_error(*failure));
    }

    // Not shown yet: the native window is visible only while its tab is visible and the session is
    // connected, which the panel tells with rdp_set_visible; a failed connect or log-on never covers
    // the page.
    built.control->place(rect);
    // Event handlers may run inside this call and change the host map, so the new host is still a
    // local here and no iterator is held across it.
    if (auto connected = built.control->call("Connect", std::vector<RdpValue> {}); !connected) {
        close_rdp_host(std::move(built));
        return std::unexpected(control_start_error(connected.error()));
    }

    // A host registered meanwhile (by an event handler's reopening) is closed, not only dropped.
    auto& hosts = rdp_hosts();
    // The new host takes the entry before the old one is closed, so events raised by that close
    // find the new host under the id.
    std::optional<RdpHost> replaced;
    if (auto found = hosts.find(session_id); found != hosts.end()) {
        replaced = std::move(found->second);
        found->second = std::move(built);
    } else {
        hosts.emplace(session_id, std::move(built));
    }
    if (replaced)
        close_rdp_host(std::move(*replaced));
    return {};
}

} // namespace

std::expected<void, CommandError> open_rdp_session(App& app, HostWindow& window, std::string session_id,
    std::string const& connection_id, Bounds bounds, std::optional<LoginOverride> login)
{
    // A failure here comes before any host is touched, so a session already open under the same id
    // keeps running. The resolved data stays owned by this function while open_resolved works on
    // it by reference.
    auto resolved = resolve_session(app.state(), connection_id, std::move(login));
    if (!resolved)
        return std::unexpected(CommandError::core(std::move(resolved).error()));
    return open_resolved(app, window, session_id, bounds, *resolved);
}
