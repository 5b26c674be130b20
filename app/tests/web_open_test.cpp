/*
 * Checks which error web_open reports first when several things are wrong at once. The fixture
 * sets up a vault and a tenant, saves web connections under it, and sends web_open in the name of
 * a chosen view. The expected order is the calling view, then the locked vault, then the address,
 * then the missing overlay.
 */
#include "command_test_support.h"

#include <nlohmann/json.hpp>

namespace {

class WebOpen : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(call("vault_setup", R"({"password":"ein-langes-passwort","remember":false})"), "null");
        auto const tenant = nlohmann::json::parse(call("tenant_save", R"({"tenant":{"name":"Kunde"}})"));
        // The id comes from the saved record, since the connections below must name their tenant.
        m_tenant = tenant.value("id", "");
    }

    std::string connection(std::string const& host)
    {
        nlohmann::json args { { "connection",
            { { "tenantId", m_tenant }, { "name", "Gerät" }, { "protocol", "web" }, { "host", host } } } };
        return nlohmann::json::parse(call("connection_save", args.dump())).value("id", "");
    }

    // The error text of a web_open from that view, or "ok".
    std::string open(std::string const& connection_id, std::string const& view)
    {
        // Session id and bounds stay the same throughout, so only the connection and the calling
        // view decide the outcome.
        nlohmann::json args { { "sessionId", "s1" }, { "connectionId", connection_id },
            { "bounds", { 0, 0, 800, 600 } } };
        auto const reply = wait(dispatch("web_open", args.dump(), view));
        // A failure arrives as a JSON string, so it is parsed to get the text without quotes and
        // escapes.
        return reply.ok ? "ok" : nlohmann::json::parse(reply.text).get<std::string>();
    }

    std::string m_tenant;
};

TEST_F(WebOpen, NamesAViewThatIsNoWindowBeforeTheVaultOrTheAddress)
{
    // Both connections are saved while the vault is still open; the blank host is accepted on
    // saving and refused only by web_open.
    auto const device = connection("10.0.0.1");
    auto const blank = connection("  ");
    ASSERT_EQ(call("vault_lock"), "null");
    EXPECT_EQ(open(device, "web:s0"), "current webview is not a WebviewWindow");
    EXPECT_EQ(open(device, "main"), "Der Tresor ist gesperrt.");

    ASSERT_EQ(call("vault_unlock", R"({"password":"ein-langes-passwort","remember":false})"), "null");
    EXPECT_EQ(open(blank, "web:s0"), "current webview is not a WebviewWindow");
    EXPECT_EQ(open(blank, "main"), "Ungültige Adresse: ");
    // The test window has no overlay to hold the view.
    EXPECT_EQ(open(device, "main"), "Web-Ansicht konnte nicht erstellt werden: the window has no overlay");
}

} // namespace
