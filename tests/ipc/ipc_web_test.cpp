#include "ipc_support.h"

#include "fixtures/reply.h"

#include <gtest/gtest.h>

namespace {

class IpcWeb : public testing::Test {
protected:
    void SetUp() override
    {
        set_up_vault(ipc);
        auto const tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
        m_tenant = text_at(tenant, "/id");
        ASSERT_FALSE(m_tenant.empty()) << tenant.dump();
    }

    std::string connection(std::string const& host)
    {
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Gerät" }, { "protocol", "web" },
                    { "host", host } } } });
        return saved.value("id", "");
    }

    Json open(std::string const& connection_id)
    {
        return ipc.call("web_open",
            Json {
                { "sessionId", "s1" }, { "connectionId", connection_id }, { "bounds", { 0, 0, 800, 600 } } });
    }

    TempDir dir;
    IpcProcess ipc { dir.path() };
    std::string m_tenant;
};

TEST_F(IpcWeb, OpenNamesTheMissingWindowFirst)
{
    // The harness has no window, and the calling window is decoded before the connection is read.
    EXPECT_EQ(open(connection("  ")), "current webview is not a WebviewWindow");
    EXPECT_EQ(open(connection(" http://[::1 ")), "current webview is not a WebviewWindow");
    EXPECT_EQ(open("keine-verbindung"), "current webview is not a WebviewWindow");
}

TEST_F(IpcWeb, CommandsForAnUnknownSessionDoNothing)
{
    EXPECT_TRUE(
        ipc.call("web_set_bounds", Json { { "sessionId", "nope" }, { "bounds", { 1, 2, 3, 4 } } }).is_null());
    EXPECT_TRUE(ipc.call("web_set_visible", Json { { "sessionId", "nope" }, { "visible", true } }).is_null());
    EXPECT_TRUE(ipc.call("web_focus", Json { { "sessionId", "nope" } }).is_null());
    // The session is looked up before the target is read as an address.
    EXPECT_TRUE(
        ipc.call("web_navigate", Json { { "sessionId", "nope" }, { "target", "http://[" } }).is_null());
    EXPECT_TRUE(ipc.call("web_close", Json { { "sessionId", "nope" } }).is_null());
}

} // namespace
