/*
 * Drives the RDP commands through the command layer against a fake control and checks what they do
 * to it. The fixture installs a factory that builds the fake, lets the running test alter it, and
 * keeps a reference so it can be inspected after its session has closed. Tests save a connection,
 * open it by id, and then compare the control's log of puts and calls, its window state, the list
 * of open hosts, the events sent to the panel and the log file. The factory and the open sessions
 * are process-wide, so both are reset after each test. Two tests at the end check the log writer
 * and the line format without the fixture.
 */
#include "command_test_support.h"

#include "fixtures/row_label.h"

#include "rdp/fake_rdp_control.h"
#include "rdp/rdp_events.h"
#include "rdp/rdp_hosts.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

using row_label::PrintTo;

using Entry = FakeRdpObject::Entry;

// An App with a vault, a project and the fake control as the control factory. Each test may shape
// the next control before it is created.
class RdpFixture : public CommandFixture {
protected:
    // The vault is set up before anything is saved, and the tenant id is needed by connection(),
    // so the order of the calls matters. A command that succeeds without a result replies with the
    // JSON text null.
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(call("vault_setup", R"({"password":"ein-langes-passwort","remember":false})"), "null");
        tenant = id_of(call("tenant_save", R"({"tenant":{"name":"Kunde"}})"));
        // The lambda captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed. It reads shape and factory_failure when a control is made, so a test can
        // change them between two opens.
        set_rdp_control_factory([this](HostWindow&, RdpRect rect) -> RdpResult<std::shared_ptr<RdpControl>> {
            // A failing factory returns before a control is recorded, so the size of controls
            // counts only the controls that were really made.
            if (factory_failure)
                return std::unexpected(*factory_failure);
            auto control = std::make_shared<FakeRdpControl>();
            control->rect = rect;
            // Runs before the caller gets the control, so the changes already hold for the first
            // property put and for Connect.
            if (shape)
                shape(*control);
            // This second owner keeps the log and the flags readable after the session has
            // released the control.
            controls.push_back(control);
            return std::shared_ptr<RdpControl>(control);
        });
    }

    void TearDown() override
    {
        // Sessions go first, while the fake controls and the fixture's app still exist; then the
        // factory that points at this fixture is dropped, and the base fixture is torn down last.
        close_all_rdp_sessions();
        set_rdp_control_factory(nullptr);
        CommandFixture::TearDown();
    }

    // Takes the id from the reply of a save command. An error reply is a JSON string, not an
    // object: the check then prints it, and value() throws, which also ends the test. EXPECT is
    // used because ASSERT cannot return from a function that has a result.
    static std::string id_of(std::string const& reply)
    {
        auto const value = nlohmann::json::parse(reply);
        EXPECT_TRUE(value.is_object()) << reply;
        return value.value("id", "");
    }

    // Saves a credential and returns its id. The kind is "password" or "key" in these tests, and
    // the secret travels beside the credential object, not inside it.
    std::string credential(std::string const& user, std::string const& kind, std::string const& secret)
    {
        nlohmann::json args { { "credential", { { "name", "C" }, { "username", user }, { "kind", kind } } },
            { "secret", secret } };
        return id_of(call("credential_save", args.dump()));
    }

    // Saves a connection under the fixture's tenant and returns its id. The default host has
    // blanks around it, so the tests that use it also cover the trimming: " rdp.local " reaches
    // the control as "rdp.local".
    std::string connection(nlohmann::json settings, std::optional<std::string> credential_id = std::nullopt,
        std::string host = " rdp.local ", std::string protocol = "rdp",
        std::optional<int> port = std::nullopt)
    {
        nlohmann::json connection { { "tenantId", tenant }, { "name", "Ziel" }, { "protocol", protocol },
            { "host", host }, { "settings", settings } };
        // The optional keys are left out altogether when they are not given, so the command sees
        // an absent key, not a null one.
        if (credential_id)
            connection["credentialId"] = *credential_id;
        if (port)
            connection["port"] = *port;
        // The inner braces form one pair whose first part is a string, so nlohmann builds the
        // object {"connection": ...} and not an array.
        return id_of(call("connection_save", nlohmann::json { { "connection", connection } }.dump()));
    }

    // Returns the raw reply: null on success, otherwise the error as a quoted JSON string, which
    // is why tests compare it with json(text).dump(). The session id defaults to the same value in
    // each call, so a second open replaces the first unless another id is passed. A login of
    // nullptr is sent as JSON null.
    std::string open(std::string const& connection_id, std::string session = "sess-1",
        nlohmann::json bounds = { 10, 20, 800, 600 }, nlohmann::json login = nullptr)
    {
        nlohmann::json args { { "sessionId", session }, { "connectionId", connection_id },
            { "bounds", bounds }, { "login", login } };
        return call("rdp_open", args.dump());
    }

    // The puts of one settings object, or all entries of a kind.
    static std::vector<Entry> of(FakeRdpControl const& control, std::string const& object)
    {
        // Matches the object name alone, so calls logged for that object are returned along with
        // its puts, in log order.
        std::vector<Entry> entries;
        for (auto const& entry : control.log)
            if (entry.object == object)
                entries.push_back(entry);
        return entries;
    }

    // Returns the value of the first put of a member, whichever object it was made on, or nullopt
    // if there was none. Calls are skipped, so a method such as Connect is not found here.
    static std::optional<std::string> put_value(FakeRdpControl const& control, std::string const& member)
    {
        for (auto const& entry : control.log)
            if (entry.kind == "put" && entry.member == member)
                return entry.value;
        return std::nullopt;
    }

    // Parses into ordered_json, which keeps the keys in the order they were sent; a plain json
    // would sort them and hide a changed order.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> rdp_events()
    {
        std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
        for (auto const& event : host.events())
            if (event.name == "rdp://event")
                events.emplace_back(event.name, nlohmann::ordered_json::parse(event.payload));
        return events;
    }

    // Reads the whole log file. If it does not exist the stream yields no characters and the
    // result is an empty string.
    std::string log_text()
    {
        std::ifstream in(app_->state().data_dir() / "logs" / "rdp.log");
        return { std::istreambuf_iterator<char>(in), {} };
    }

    std::string tenant;
    // Applied to each control the factory makes from then on; empty means the fake is used as it
    // is.
    std::function<void(FakeRdpControl&)> shape;
    // While set, the factory returns this error and makes no control.
    std::optional<RdpError> factory_failure;
    std::vector<std::shared_ptr<FakeRdpControl>> controls;
};

// Compares the complete log, so an added, missing, reordered or differently typed put fails the
// test. Connect must come last, after the properties it depends on.
TEST_F(RdpFixture, SetsEveryPropertyInOrderWithItsTypeThenConnectsAndRegisters)
{
    auto const cred = credential("CORP\\admin", "password", "geheim");
    // Several values are chosen to show a conversion. Width 1921 is odd and becomes 1920, while
    // height 1081 stays. The user CORP\admin is split, and its CORP wins over the domain setting.
    // The hook mode 7 is replaced by 2. The gateway host keeps its leading blank, unlike the
    // server name.
    auto const id
        = connection({ { "resolution", "1921x1081" }, { "domain", "ignored" }, { "colorDepth", "16" },
                         { "smartSizing", false }, { "nla", false }, { "redirectAudio", false },
                         { "keyboardHook", 7 }, { "gatewayHost", " gw.local" } },
            cred, " rdp.local ", "rdp", 3390);
    ASSERT_EQ(open(id), "null");
    ASSERT_EQ(controls.size(), 1u);
    auto const& c = *controls[0];
    std::vector<Entry> const expected {
        { "top", "Server", "put", "BSTR", "rdp.local" },
        { "top", "UserName", "put", "BSTR", "admin" },
        { "top", "Domain", "put", "BSTR", "CORP" },
        { "top", "DesktopWidth", "put", "I4", "1920" },
        { "top", "DesktopHeight", "put", "I4", "1081" },
        { "top", "ColorDepth", "put", "I4", "16" },
        { "advanced", "RDPPort", "put", "I4", "3390" },
        { "advanced", "ClearTextPassword", "put", "BSTR", "geheim" },
        { "advanced", "EnableCredSspSupport", "put", "BOOL", "FALSE" },
        { "advanced", "SmartSizing", "put", "BOOL", "FALSE" },
        { "advanced", "RedirectClipboard", "put", "BOOL", "TRUE" },
        { "advanced", "RedirectDrives", "put", "BOOL", "FALSE" },
        { "advanced", "RedirectPrinters", "put", "BOOL", "FALSE" },
        { "advanced", "ConnectToAdministerServer", "put", "BOOL", "FALSE" },
        { "advanced", "AudioRedirectionMode", "put", "I4", "2" },
        { "advanced", "EnableAutoReconnect", "put", "BOOL", "TRUE" },
        { "advanced", "MaxReconnectAttempts", "put", "I4", "20" },
        { "advanced", "AuthenticationLevel", "put", "I4", "2" },
        { "advanced", "ContainerHandledFullScreen", "put", "I4", "1" },
        { "advanced", "GrabFocusOnConnect", "put", "BOOL", "TRUE" },
        { "advanced", "DisplayConnectionBar", "put", "BOOL", "FALSE" },
        { "advanced", "allowBackgroundInput", "put", "I4", "1" },
        { "secured", "KeyboardHookMode", "put", "I4", "2" },
        { "nonscriptable", "PromptForCredentials", "put", "BOOL", "FALSE" },
        { "nonscriptable", "ShowRedirectionWarningDialog", "put", "BOOL", "FALSE" },
        { "nonscriptable", "WarnAboutPrinterRedirection", "put", "BOOL", "FALSE" },
        { "nonscriptable", "AllowCredentialSaving", "put", "BOOL", "FALSE" },
        { "nonscriptable", "AllowPromptingForCredentials", "put", "BOOL", "FALSE" },
        { "transport", "GatewayHostname", "put", "BSTR", " gw.local" },
        { "transport", "GatewayUsageMethod", "put", "I4", "1" },
        { "transport", "GatewayProfileUsageMethod", "put", "I4", "1" },
        { "transport", "GatewayCredSharing", "put", "I4", "1" },
        { "top", "Connect", "call", "", "" },
    };
    EXPECT_EQ(c.log, expected);
    // Placed but hidden: the panel shows it once the session is connected and its tab visible.
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.rect, (RdpRect { 10, 20, 800, 600 }));
    EXPECT_EQ(rdp_host_ids(), std::vector<std::string> { "sess-1" });
}

// One rule per row: the settings and log-in in, the puts that show the rule out.
struct RuleCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique within the suite.
    char const* label;
    nlohmann::json settings;
    std::optional<std::pair<std::string, std::string>> credential; // user, kind
    nlohmann::json bounds;
    // Keyed by member name, so a row checks values but not the order in which they were put.
    std::map<std::string, std::optional<std::string>> puts; // none: not put
};
class RdpRules : public RdpFixture, public testing::WithParamInterface<RuleCase> { };

// Opens with the row's settings, credential and panel size, then looks up each listed member in
// the control's log. A row names only the members its rule affects; the others go unchecked.
TEST_P(RdpRules, PutsWhatTheRuleGives)
{
    auto const& rule = GetParam();
    std::optional<std::string> cred;
    // The same secret is stored for both kinds, so a key row would show this text in
    // ClearTextPassword if a key were ever passed on as a password.
    if (rule.credential)
        cred = credential(rule.credential->first, rule.credential->second, "secret-or-key");
    ASSERT_EQ(open(connection(rule.settings, cred), "s", rule.bounds), "null");
    ASSERT_EQ(controls.size(), 1u);
    for (auto const& [member, value] : rule.puts)
        EXPECT_EQ(put_value(*controls[0], member), value) << member;
}

// Sizes are clamped to 200 to 8192 and the width is made even: 100x50 gives 200x200, and a panel
// of 1001.4 by 99.5 gives 1000x200. A text that does not parse falls back to the panel size: a
// capital X, a sign without digits, an empty part, or 4294967296, which is one more than 32
// unsigned bits hold. A backslash at the start of the user name gives an empty domain, not the
// domain setting. A hook mode given as the string "1" is accepted, whereas strings for the
// switches are not.
INSTANTIATE_TEST_SUITE_P(All, RdpRules,
    testing::Values(RuleCase { "fixed_size", { { "resolution", "1920x1080" } }, std::nullopt,
                        { 0, 0, 10, 10 }, { { "DesktopWidth", "1920" }, { "DesktopHeight", "1080" } } },
        RuleCase { "small_fixed_size_grows", { { "resolution", "100x50" } }, std::nullopt, { 0, 0, 10, 10 },
            { { "DesktopWidth", "200" }, { "DesktopHeight", "200" } } },
        RuleCase { "huge_fixed_size_is_capped", { { "resolution", "+9999x9999" } }, std::nullopt,
            { 0, 0, 10, 10 }, { { "DesktopWidth", "8192" }, { "DesktopHeight", "8192" } } },
        RuleCase { "fit_takes_the_panel", { { "resolution", "fit" } }, std::nullopt, { 0, 0, 1001.4, 99.5 },
            { { "DesktopWidth", "1000" }, { "DesktopHeight", "200" } } },
        RuleCase { "upper_case_x_is_fit", { { "resolution", "1920X1080" } }, std::nullopt, { 0, 0, 640, 480 },
            { { "DesktopWidth", "640" }, { "DesktopHeight", "480" } } },
        RuleCase { "sign_alone_is_fit", { { "resolution", "+x1080" } }, std::nullopt, { 0, 0, 640, 480 },
            { { "DesktopWidth", "640" }, { "DesktopHeight", "480" } } },
        RuleCase { "empty_part_is_fit", { { "resolution", "1920x" } }, std::nullopt, { 0, 0, 640, 480 },
            { { "DesktopWidth", "640" }, { "DesktopHeight", "480" } } },
        RuleCase { "overflow_is_fit", { { "resolution", "4294967296x10" } }, std::nullopt, { 0, 0, 640, 480 },
            { { "DesktopWidth", "640" } } },
        RuleCase { "leading_backslash_gives_empty_domain", { { "domain", "D" } },
            std::pair<std::string, std::string> { "\\user", "password" }, { 0, 0, 640, 480 },
            { { "UserName", "user" }, { "Domain", "" } } },
        RuleCase { "plain_user_takes_the_domain_setting", { { "domain", "D" } },
            std::pair<std::string, std::string> { "user", "password" }, { 0, 0, 640, 480 },
            { { "UserName", "user" }, { "Domain", "D" }, { "ClearTextPassword", "secret-or-key" } } },
        RuleCase { "no_login_sets_only_the_domain", { { "domain", "D" } }, std::nullopt, { 0, 0, 640, 480 },
            { { "UserName", std::nullopt }, { "Domain", "D" }, { "ClearTextPassword", std::nullopt } } },
        RuleCase { "key_credential_gives_no_password", nlohmann::json::object(),
            std::pair<std::string, std::string> { "ops", "key" }, { 0, 0, 640, 480 },
            { { "UserName", "ops" }, { "ClearTextPassword", std::nullopt } } },
        RuleCase { "defaults", nlohmann::json::object(), std::nullopt, { 0, 0, 640, 480 },
            { { "RDPPort", "3389" }, { "ColorDepth", "32" }, { "EnableCredSspSupport", "TRUE" },
                { "SmartSizing", "TRUE" }, { "AudioRedirectionMode", "0" }, { "KeyboardHookMode", "2" },
                { "GatewayHostname", std::nullopt }, { "Domain", std::nullopt } } },
        RuleCase { "wrong_json_types_take_defaults",
            { { "smartSizing", "false" }, { "nla", 0 }, { "redirectDrives", "true" }, { "gatewayHost", "" },
                { "keyboardHook", "1" } },
            std::nullopt, { 0, 0, 640, 480 },
            { { "SmartSizing", "TRUE" }, { "EnableCredSspSupport", "TRUE" }, { "RedirectDrives", "FALSE" },
                { "GatewayHostname", std::nullopt }, { "KeyboardHookMode", "1" } } }),
    [](auto const& info) { return std::string(info.param.label); });

// Shows how the settings objects are searched: a missing, a failing and a wrongly typed entry are
// each passed over until an older version works. Missing secured settings only drop the keyboard
// hook, and the open still succeeds.
TEST_F(RdpFixture, FallsBackToOlderSettingsObjectsAndSkipsWhatIsMissing)
{
    shape = [](FakeRdpControl& c) {
        // Copied before the erase, so the object survives and can be offered again under the older
        // name.
        auto advanced = c.top.children["AdvancedSettings9"];
        c.top.children.erase("AdvancedSettings9");
        c.top.failing["AdvancedSettings8"] = RdpError { rdp_error::unknown_name, "" };
        c.top.values["AdvancedSettings7"] = std::int32_t { 7 }; // not an object: a type mismatch
        c.top.children["AdvancedSettings5"] = advanced;
        c.top.children.erase("SecuredSettings3");
        c.interfaces.clear();
        // The older interface gets only two of the five puts that the first test sees on the newer
        // one.
        c.interfaces["IMsRdpClientNonScriptable3"] = std::make_shared<FakeRdpObject>("ns3", c.log);
    };
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    auto const& c = *controls[0];
    EXPECT_EQ(put_value(c, "RDPPort"), "3389");
    EXPECT_EQ(put_value(c, "KeyboardHookMode"), std::nullopt);
    EXPECT_EQ(of(c, "ns3"),
        (std::vector<Entry> { { "ns3", "PromptForCredentials", "put", "BOOL", "FALSE" },
            { "ns3", "ShowRedirectionWarningDialog", "put", "BOOL", "FALSE" } }));
}

// A failure while setting up or connecting closes the half-built host: no window, nothing registered.
struct FailureCase {
    char const* label;
    // Breaks the fake in one place before the open, through the fixture's member of the same name.
    std::function<void(FakeRdpControl&)> shape;
    nlohmann::json settings;
    // The plain message; the test turns it into a JSON string before comparing it with the reply.
    std::string reply;
};
class RdpOpenFailure : public RdpFixture, public testing::WithParamInterface<FailureCase> { };

// Each row lets the control be created and then fails a later step. The control stays in controls,
// so its window and its event hook can be checked after the open has given up on it.
TEST_P(RdpOpenFailure, ClosesTheHostAndNamesTheError)
{
    shape = GetParam().shape;
    EXPECT_EQ(open(connection(GetParam().settings)), nlohmann::json(GetParam().reply).dump());
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_TRUE(controls[0]->window_destroyed);
    EXPECT_FALSE(controls[0]->advised);
    EXPECT_TRUE(rdp_host_ids().empty());
}

// The code follows the description in brackets, as in "Typ falsch (HRESULT(0x80020005))"; with an
// empty description the code stands alone. The size and the advanced settings are required, while
// the transport settings matter only because that row sets a gateway host.
INSTANTIATE_TEST_SUITE_P(All, RdpOpenFailure,
    testing::Values(FailureCase { "required_put",
                        [](FakeRdpControl& c) {
                            c.top.failing["DesktopWidth"] = RdpError { rdp_error::bad_type, "Typ falsch" };
                        },
                        nlohmann::json::object(),
                        "RDP-Control konnte nicht gestartet werden: Typ falsch (HRESULT(0x80020005))" },
        FailureCase { "no_advanced_settings",
            [](FakeRdpControl& c) { c.top.children.erase("AdvancedSettings9"); }, nlohmann::json::object(),
            "RDP-Control konnte nicht gestartet werden: Unbekannter Name. (HRESULT(0x80020006))" },
        FailureCase { "no_transport_settings_with_a_gateway",
            [](FakeRdpControl& c) {
                // With the newest object gone the search reaches the plain name, which holds a
                // string where an object is needed, and the open ends with 0x80028CA0.
                c.top.children.erase("TransportSettings4");
                c.top.values["TransportSettings"] = std::string("kein Objekt");
            },
            { { "gatewayHost", "gw" } }, "RDP-Control konnte nicht gestartet werden: HRESULT(0x80028CA0)" },
        FailureCase { "connect",
            [](FakeRdpControl& c) {
                c.top.failing["Connect"] = RdpError { rdp_error::unexpected, "" };
            },
            nlohmann::json::object(), "RDP-Control konnte nicht gestartet werden: HRESULT(0x8000FFFF)" }),
    [](auto const& info) { return std::string(info.param.label); });

// The counterpart to the failing rows above: SmartSizing may be refused and the event hook may
// fail, yet the later puts are made and the session is registered.
TEST_F(RdpFixture, IgnoresOptionalFailuresAndAnUnhookableControl)
{
    shape = [](FakeRdpControl& c) {
        c.top.children["AdvancedSettings9"]->failing["SmartSizing"] = RdpError {};
        c.advise_failure = RdpError {};
    };
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    EXPECT_EQ(put_value(*controls[0], "RedirectClipboard"), "TRUE");
    EXPECT_EQ(rdp_host_ids().size(), 1u);
}

// The connection is checked before the running session is touched. All opens here use the same
// session id, so a refused one leaves the first host alive, but one that passes the checks
// replaces it.
TEST_F(RdpFixture, RefusesOtherConnectionsBeforeTouchingAnOpenHost)
{
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    // A host made only of blanks and tabs is empty after trimming and counts as missing.
    EXPECT_EQ(open(connection(nlohmann::json::object(), std::nullopt, " \t ")),
        nlohmann::json("Für diese Verbindung ist kein Host eingetragen.").dump());
    EXPECT_EQ(open(connection(nlohmann::json::object(), std::nullopt, "h", "ssh")),
        nlohmann::json("Keine RDP-Verbindung.").dump());
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_FALSE(controls[0]->window_destroyed);
    EXPECT_EQ(rdp_host_ids().size(), 1u);

    // The earlier host is closed before the control is made, so it goes even when making fails.
    factory_failure = RdpError { rdp_error::failed, "kein Fenster" };
    EXPECT_EQ(open(connection(nlohmann::json::object())),
        nlohmann::json("RDP-Control konnte nicht gestartet werden: kein Fenster (HRESULT(0x80004005))")
            .dump());
    EXPECT_TRUE(controls[0]->window_destroyed);
    EXPECT_TRUE(rdp_host_ids().empty());
}

// Opening an id that is already in use closes the earlier host and leaves one registered. The
// close order is fixed: Disconnect, then the event hook is removed, then the window is destroyed.
// Events raised by Disconnect can therefore still arrive.
TEST_F(RdpFixture, ReopeningTheSameSessionClosesTheFirstHost)
{
    auto const id = connection(nlohmann::json::object());
    ASSERT_EQ(open(id), "null");
    ASSERT_EQ(open(id), "null");
    ASSERT_EQ(controls.size(), 2u);
    auto const& first = controls[0]->log;
    // The log of a successful open is much longer than three entries, so stepping back from its
    // end stays in range.
    auto const tail = std::vector<Entry>(first.end() - 3, first.end());
    EXPECT_EQ(tail,
        (std::vector<Entry> { { "top", "Disconnect", "call", "", "" }, { "top", "", "unadvise", "", "" },
            { "top", "", "destroy", "", "" } }));
    EXPECT_FALSE(controls[1]->window_destroyed);
    EXPECT_EQ(rdp_host_ids().size(), 1u);
}

// Closing calls Disconnect only if the control reports that it is connected. The second close
// finds no session and still replies null.
TEST_F(RdpFixture, ClosesWithoutDisconnectWhenNotConnectedAndTwiceHarmlessly)
{
    shape = [](FakeRdpControl& c) {
        // Replaces the fake's Connect with one that leaves Connected at 0. The reference to the
        // control stays valid because the fixture's list keeps it alive.
        c.top.methods["Connect"] = [&c](auto const&) -> RdpResult<RdpValue> {
            c.top.values["Connected"] = std::int32_t { 0 };
            return RdpValue {};
        };
    };
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    controls[0]->top.values["Connected"] = std::int32_t { 0 };
    EXPECT_EQ(call("rdp_close", R"({"sessionId":"sess-1"})"), "null");
    EXPECT_EQ(call("rdp_close", R"({"sessionId":"sess-1"})"), "null");
    EXPECT_EQ(put_value(*controls[0], "Disconnect"), std::nullopt);
    EXPECT_EQ(controls[0]->log.back(), (Entry { "top", "", "destroy", "", "" }));
    // Disconnect would be logged as a call, which put_value passes over, so the member name of
    // each entry is compared.
    for (auto const& entry : controls[0]->log)
        EXPECT_NE(entry.member, "Disconnect");
}

// Walks through the commands that act on an open host, first with the right session id and then
// with one that is not open.
TEST_F(RdpFixture, ViewCommandsPlaceShowFocusAndCutOutTheHost)
{
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    auto& c = *controls[0];
    // Bounds are rounded to whole pixels and a side is at least 1: x 1.5 becomes 2 and width 0.2
    // becomes 1. This call passes an object; rdp_open in these tests passes an array.
    EXPECT_EQ(
        call("rdp_set_bounds", R"({"sessionId":"sess-1","bounds":{"x":1.5,"y":2,"width":0.2,"height":30}})"),
        "null");
    EXPECT_EQ(c.rect, (RdpRect { 2, 2, 1, 30 }));
    EXPECT_EQ(call("rdp_set_visible", R"({"sessionId":"sess-1","visible":false})"), "null");
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(call("rdp_set_visible", R"({"sessionId":"sess-1","visible":true})"), "null");
    EXPECT_TRUE(c.visible);
    // Making the host visible also brings it to the front once; hiding it did not.
    EXPECT_EQ(c.raised, 1);
    EXPECT_EQ(call("rdp_focus", R"({"sessionId":"sess-1"})"), "null");
    EXPECT_EQ(c.focused, 1);
    // One list may mix both forms of a rectangle. The new list replaces the old one, so the empty
    // list further down removes the cut-outs.
    EXPECT_EQ(call("rdp_set_cutouts",
                  R"({"sessionId":"sess-1","cutouts":[[1,2,3,4],{"x":0,"y":0,"width":5,"height":6}]})"),
        "null");
    EXPECT_EQ(c.cutouts, (std::vector<RdpRect> { { 1, 2, 3, 4 }, { 0, 0, 5, 6 } }));
    EXPECT_EQ(call("rdp_set_cutouts", R"({"sessionId":"sess-1","cutouts":[]})"), "null");
    EXPECT_TRUE(c.cutouts.empty());

    // Set directly on the fake, so the command has to read the current size from the control. The
    // limits are those of opening: 1001 becomes 1000 and 150 becomes 200.
    c.rect = { 0, 0, 1001, 150 };
    EXPECT_EQ(call("rdp_update_display", R"({"sessionId":"sess-1"})"), "null");
    EXPECT_EQ(c.log.back(),
        (Entry { "top", "UpdateSessionDisplaySettings", "call", "UI4,UI4,UI4,UI4,UI4,UI4,UI4",
            "1000,200,1000,200,0,100,100" }));

    // Commands for an unknown session reply null and must not reach the host that is open, so its
    // log length and its visibility stay as they were.
    auto const before = c.log.size();
    for (auto const& [name, args] : std::vector<std::pair<std::string, std::string>> {
             { "rdp_set_bounds", R"({"sessionId":"x","bounds":[0,0,1,1]})" },
             { "rdp_set_visible", R"({"sessionId":"x","visible":false})" },
             { "rdp_focus", R"({"sessionId":"x"})" }, { "rdp_update_display", R"({"sessionId":"x"})" },
             { "rdp_set_cutouts", R"({"sessionId":"x","cutouts":[[0,0,1,1]]})" },
             { "rdp_close", R"({"sessionId":"x"})" } })
        EXPECT_EQ(call(name, args), "null") << name;
    EXPECT_EQ(c.log.size(), before);
    EXPECT_TRUE(c.visible);
    // Arguments are parsed before the session is looked up, so a rectangle with three numbers is
    // an error even for an unknown session.
    EXPECT_NE(call("rdp_set_cutouts", R"({"sessionId":"x","cutouts":[[0,0,1]]})")
                  .find("struct Bounds with 4 elements"),
        std::string::npos);
}

// The scale factor is read for every placing call, an empty cut-out list included, and each cut-out
// is read as strictly as the bounds of a placing call.
TEST_F(RdpFixture, PlacingCommandsReportAnUnknownScaleAndRefuseRepeatedKeys)
{
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    auto& c = *controls[0];
    // Gives the host a known list, so the checks below can tell that a refused command left it
    // alone.
    ASSERT_EQ(call("rdp_set_cutouts", R"({"sessionId":"sess-1","cutouts":[[1,2,3,4]]})"), "null");

    // From here on the host window cannot tell its scale. The last two rows show that neither an
    // empty list nor an unknown session avoids the error.
    host.set_scale(std::unexpected(CoreError::io("Skalierung unbekannt")));
    for (auto const& [name, args] : std::vector<std::pair<std::string, std::string>> {
             { "rdp_set_bounds", R"({"sessionId":"sess-1","bounds":[0,0,1,1]})" },
             { "rdp_set_cutouts", R"({"sessionId":"sess-1","cutouts":[[0,0,5,5]]})" },
             { "rdp_set_cutouts", R"({"sessionId":"sess-1","cutouts":[]})" },
             { "rdp_set_cutouts", R"({"sessionId":"unbekannt","cutouts":[]})" } })
        EXPECT_NE(call(name, args).find("Skalierung unbekannt"), std::string::npos) << name << " " << args;
    EXPECT_EQ(c.cutouts, (std::vector<RdpRect> { { 1, 2, 3, 4 } }));

    host.set_scale(2.0);
    // The first rectangle is valid and the second repeats x. The whole list is refused, so the
    // valid one is not applied either.
    auto const repeated = call("rdp_set_cutouts",
        R"({"sessionId":"sess-1","cutouts":[[0,0,1,1],{"x":1,"y":2,"width":3,"x":4,"height":5}]})");
    EXPECT_NE(repeated.find("duplicate field `x`"), std::string::npos) << repeated;
    EXPECT_EQ(c.cutouts, (std::vector<RdpRect> { { 1, 2, 3, 4 } }));
    EXPECT_EQ(
        call("rdp_set_cutouts", R"({"sessionId":"sess-1","cutouts":[{"x":1,"y":2,"width":3,"height":4}]})"),
        "null");
    // With a scale of 2.0 each number doubles: 1, 2, 3, 4 becomes 2, 4, 6, 8.
    EXPECT_EQ(c.cutouts, (std::vector<RdpRect> { { 2, 4, 6, 8 } }));
}

// Each event: its log line and what reaches the panel.
struct EventCase {
    char const* label;
    std::int32_t dispid;
    // With no value the log line has no "code=" part, and a message that needs a number shows 0.
    std::optional<std::int32_t> argument;
    std::string log; // after the session prefix
    // Without a value the event is only logged and nothing reaches the panel. A null message is
    // sent as JSON null, not left out.
    std::optional<std::pair<std::string, nlohmann::json>> event; // kind, message
};
class RdpEvents : public RdpFixture, public testing::WithParamInterface<EventCase> { };

// Raises one event on an open control. The log shortens the session id to its first eight
// characters, 01234567, while the panel gets the full id.
TEST_P(RdpEvents, LogsAndEmits)
{
    auto const& row = GetParam();
    ASSERT_EQ(open(connection(nlohmann::json::object()), "0123456789ab"), "null");
    auto& c = *controls[0];
    // The fake describes only reason 7. Two blanks stand for a control that has nothing to say,
    // which must lead to the general text with the code and not to a blank message.
    c.top.methods["GetErrorDescription"] = [](std::vector<RdpValue> const& args) -> RdpResult<RdpValue> {
        auto reason = rdp_value_to_int32(args.at(0)).value_or(0);
        if (reason == 7)
            return RdpValue(std::string("Beschreibung vom Control"));
        return RdpValue(std::string("  "));
    };
    // The result is asserted, so an event that found no hook fails here and not later as a missing
    // log line.
    ASSERT_TRUE(c.raise_event(row.dispid, row.argument));
    auto const log = log_text();
    EXPECT_NE(log.find(" 01234567 " + row.log + "\n"), std::string::npos) << log;
    auto const events = rdp_events();
    if (!row.event) {
        EXPECT_TRUE(events.empty());
        return;
    }
    ASSERT_EQ(events.size(), 1u);
    // Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(events[0].second.dump(),
        (nlohmann::ordered_json { { "sessionId", "0123456789ab" }, { "kind", row.event->first },
             { "message", row.event->second } })
            .dump());
}

// Reasons 1 and 2824 count as a normal end and carry no message; the other disconnect rows become
// errors. Codes such as 516 and 2055 get their own text although the fake describes them with
// blanks. Events 8, 9 and 23 are logged under the general name but still sent, whereas event 5 is
// logged only.
INSTANTIATE_TEST_SUITE_P(All, RdpEvents,
    testing::Values(EventCase { "connecting", 1, std::nullopt, "OnConnecting (dispid 1)",
                        std::pair { "connecting", nullptr } },
        EventCase {
            "connected", 2, std::nullopt, "OnConnected (dispid 2)", std::pair { "connected", nullptr } },
        EventCase { "login_complete", 3, std::nullopt, "OnLoginComplete (dispid 3)",
            std::pair { "loginComplete", nullptr } },
        EventCase { "local_disconnect", 4, 1, "OnDisconnected (dispid 4) code=1",
            std::pair { "disconnected", nullptr } },
        EventCase { "server_disconnect_2824", 4, 2824, "OnDisconnected (dispid 4) code=2824",
            std::pair { "disconnected", nullptr } },
        EventCase { "unreachable", 4, 516, "OnDisconnected (dispid 4) code=516",
            std::pair { "error",
                "Der Server ist nicht erreichbar oder Remotedesktop ist dort nicht aktiviert. (Code 516)" } },
        EventCase { "logon_failed", 4, 2055, "OnDisconnected (dispid 4) code=2055",
            std::pair {
                "error", "Anmeldung fehlgeschlagen – bitte Benutzername und Passwort prüfen. (Code 2055)" } },
        EventCase { "password_expired", 4, 4615, "OnDisconnected (dispid 4) code=4615",
            std::pair { "error", "Das Passwort ist abgelaufen oder muss geändert werden. (Code 4615)" } },
        EventCase { "reconnect_gave_up", 4, 2308, "OnDisconnected (dispid 4) code=2308",
            std::pair { "error", "Die Verbindung zum Server wurde unterbrochen. (Code 2308)" } },
        EventCase { "described_by_the_control", 4, 7, "OnDisconnected (dispid 4) code=7",
            std::pair { "error", "Beschreibung vom Control (Code 7)" } },
        EventCase { "blank_description", 4, 3334, "OnDisconnected (dispid 4) code=3334",
            std::pair { "error", "Die Verbindung wurde beendet (Code 3334)." } },
        EventCase { "disconnect_without_reason", 4, std::nullopt, "OnDisconnected (dispid 4)",
            std::pair { "error", "Die Verbindung wurde beendet (Code 0)." } },
        EventCase { "full_screen", 8, std::nullopt, "Ereignis (dispid 8)",
            std::pair { "requestFullscreen", nullptr } },
        EventCase { "leave_full_screen", 9, std::nullopt, "Ereignis (dispid 9)",
            std::pair { "leaveFullscreen", nullptr } },
        EventCase { "fatal_without_argument", 10, std::nullopt, "OnFatalError (dispid 10)",
            std::pair { "error", "Schwerer Fehler im RDP-Client (Code 0)" } },
        EventCase { "logon_notice", 22, -2, "OnLogonError (dispid 22) code=-2",
            std::pair { "logonNotice", "Hinweis bei der Anmeldung (Code -2)" } },
        EventCase { "focus_released", 23, std::nullopt, "Ereignis (dispid 23)",
            std::pair { "focusReleased", nullptr } },
        EventCase { "other", 5, 3, "Ereignis (dispid 5) code=3", std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

// Event 15 asks whether the control may close: the handler answers through the pointer and sends
// nothing to the panel. The events for connected and login complete then raise the window, two
// times in total.
TEST_F(RdpFixture, ConfirmsCloseAndRaisesOnConnect)
{
    ASSERT_EQ(open(connection(nlohmann::json::object())), "null");
    auto& c = *controls[0];
    bool allow = false;
    c.raise_event(15, std::nullopt, &allow);
    EXPECT_TRUE(allow);
    EXPECT_TRUE(rdp_events().empty());
    c.raise_event(2);
    c.raise_event(3);
    EXPECT_EQ(c.raised, 2);
}

// Some events arrive while a call into the control is still running. The one raised inside Connect
// is logged, so the hook must be in place before Connect is called. Those raised inside Disconnect
// must still find the session id for the log and the panel.
TEST_F(RdpFixture, AnEventDuringDisconnectStillLogsAndEmitsAfterTheHostLeft)
{
    shape = [](FakeRdpControl& c) {
        c.events_during["Connect"] = { { 1, std::nullopt, nullptr } };
        c.events_during["Disconnect"] = { { 4, 1, nullptr }, { 2, std::nullopt, nullptr } };
    };
    ASSERT_EQ(open(connection(nlohmann::json::object()), "ab"), "null");
    EXPECT_EQ(call("rdp_close", R"({"sessionId":"ab"})"), "null");
    // The id "ab" is shorter than the eight characters the log keeps, so it appears whole.
    auto const log = log_text();
    EXPECT_NE(log.find(" ab OnConnecting (dispid 1)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" ab OnDisconnected (dispid 4) code=1\n"), std::string::npos) << log;
    auto const events = rdp_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].second["kind"], "disconnected");
    // Raised during the close, the host is already gone and nothing is raised.
    EXPECT_EQ(controls[0]->raised, 0);
}

// The limit itself still counts as allowed. At 524288 bytes the four bytes of the new line are
// appended, giving 524292; at 524289 the old content goes and only the four bytes remain.
TEST(RdpLog, StartsANewFileOnlyOverTheLimit)
{
    // mkdtemp writes the final name over the six X characters in place, so it needs a writable
    // string, and dir may be taken from it only afterwards.
    auto pattern = (std::filesystem::temp_directory_path() / "vantorel-rdplog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path const dir = pattern;
    auto const file = dir / "logs" / "rdp.log";
    for (auto const& [size, kept] : { std::pair { 524'288, true }, std::pair { 524'289, false } }) {
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the full size is on disk
        // before the log is appended to. Truncating gives the second round its exact size as well.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'a');
        append_rdp_log(dir, "neu\n");
        EXPECT_EQ(std::filesystem::file_size(file), kept ? size + 4u : 4u) << size;
    }
    std::filesystem::remove_all(dir);
}

TEST(RdpLog, LineHasTimeWithMillisecondsAndCharacterPrefix)
{
    // Ends in 42 milliseconds, so the expected ".042" shows that the fraction is padded to three
    // digits.
    auto const when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'042));
    auto const line = rdp_log_line(when, "äöüßabcdefgh", 4, -3);
    // The prefix is cut by characters, not bytes: the first eight are äöüßabcd, which take twelve
    // bytes in UTF-8. A cut after eight bytes would end at ß.
    EXPECT_TRUE(line.ends_with(".042 äöüßabcd OnDisconnected (dispid 4) code=-3\n")) << line;
    // Only the shape of the date and time is matched, so the test does not depend on the time
    // zone.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.042 )"))) << line;
}

} // namespace
