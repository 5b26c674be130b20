/*
 * Runs StatusNotifier on a private bus and plays the desktop panel against it. The item and the
 * fake host use separate connections but share one thread and its default main context, so nothing
 * is answered unless spin_until turns the loop. call_item sends a request from the host's side and
 * waits that way. The handlers from spec record what reached them in the fixture, and the tests
 * compare those records with the clicks they sent.
 */
#include "tray/status_notifier.h"

#include "fixtures/child_process.h"

#include "gobject/gobject_ptr.h"
#include "handle/unique_fd.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char const* const no_properties[] = { nullptr };

// A private session bus (a real dbus-daemon) with a tray host on it: the host owns the watcher name,
// records who registers, and calls the item the way a panel does.
class TrayHost : public testing::Test {
protected:
    void SetUp() override
    {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        UniqueFd read_end(out[0]);
        UniqueFd write_end(out[1]);
        m_daemon = ChildProcess({ "dbus-daemon", "--session", "--nofork", "--print-address=1" },
            ChildProcess::Setup { .out = write_end.get() });
        // With this copy closed only the daemon holds the write end, so if it exits early the loop
        // below sees end of file instead of blocking.
        write_end.reset();
        std::string address;
        char c;
        while (::read(read_end.get(), &c, 1) == 1 && c != '\n')
            address += c;
        ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";

        // The message bus flag makes GDBus say Hello to the daemon, which gives each connection
        // the unique name the tests call and compare.
        auto flags = static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        m_item_bus.reset(
            g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr));
        m_host_bus.reset(
            g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr));
        ASSERT_TRUE(m_item_bus && m_host_bus);
    }

    void TearDown() override
    {
        m_item_bus.reset();
        m_host_bus.reset();
        m_daemon.stop();
    }

    // Exports the object first and takes the name second, because the item calls as soon as the
    // name has an owner. The registration itself is recorded only when the main loop turns, so
    // callers have to spin afterwards.
    void become_watcher()
    {
        static GDBusInterfaceVTable const vtable {
            [](GDBusConnection*, char const* sender, char const*, char const*, char const*,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
                char const* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                static_cast<TrayHost*>(self)->m_registered = service;
                static_cast<TrayHost*>(self)->m_registered_by = sender;
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}
        };
        std::unique_ptr<GDBusNodeInfo, Freer<g_dbus_node_info_unref>> node(g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
            "<arg name='service' type='s' direction='in'/></method></interface></node>",
            nullptr));
        g_dbus_connection_register_object(
            m_host_bus.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Blocking is fine here: the daemon answers this call, not the loop of this thread.
        GVariantPtr reply(g_dbus_connection_call_sync(m_host_bus.get(), "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr));
        ASSERT_NE(reply, nullptr);
    }

    // The iterations do not block, so the five-second deadline is checked even when no event
    // arrives. The condition is asked once more at the end, so one met in the last turn still
    // counts.
    template <typename Predicate>
    bool spin_until(Predicate done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return done();
    }

    // Calls the item from the host's side, letting the item's loop answer meanwhile; null on an error
    // reply or no reply.
    GVariantPtr call_item(char const* path, char const* interface, char const* method, GVariant* parameters)
    {
        struct Pending {
            GVariantPtr reply;
            bool done = false;
        } pending;
        // Asynchronous because the item answers on this same thread: a synchronous call would wait
        // for a reply that only this loop can produce. The item is addressed by its unique name,
        // so this works without a watcher.
        g_dbus_connection_call(
            m_host_bus.get(), g_dbus_connection_get_unique_name(m_item_bus.get()), path, interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                p->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
                p->done = true;
            },
            &pending);
        EXPECT_TRUE(spin_until([&] { return pending.done; })) << method << " got no answer";
        return std::move(pending.reply);
    }

    // A reply only says that the event was answered, which holds for separators too. Whether a
    // handler ran shows in m_chosen.
    GVariantPtr click(int id)
    {
        return call_item("/MenuBar", "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    }

    // Walks the reply (u(ia{sv}av)): child 1 is the root, its child 2 the list of entries, each
    // boxed in a variant with its properties at child 1. The index counts from 0, so index 2 is
    // the entry with id 3. An entry without a label reads as a separator, and one with a toggle
    // state gets a mark after its label.
    std::string label_of(GVariant* layout, int index)
    {
        GVariantPtr root(g_variant_get_child_value(layout, 1));
        GVariantPtr children(g_variant_get_child_value(root.get(), 2));
        GVariantPtr boxed(g_variant_get_child_value(children.get(), static_cast<gsize>(index)));
        GVariantPtr child(g_variant_get_variant(boxed.get()));
        GVariantPtr properties(g_variant_get_child_value(child.get(), 1));
        char const* label = nullptr;
        std::string text = g_variant_lookup(properties.get(), "label", "&s", &label) ? label : "<separator>";
        gint32 state = -1;
        if (g_variant_lookup(properties.get(), "toggle-state", "i", &state))
            text += state ? " [x]" : " [ ]";
        return text;
    }

    // The positions give the dbusmenu ids: open 1, autostart 3, quit 5, separators 2 and 4. The
    // handlers capture this, so a tray must not outlive the fixture.
    TrayIconSpec spec()
    {
        return TrayIconSpec {
            .id = "app",
            .tooltip = "Olvande Corvantis",
            .icon = { 1, 1, { 255, 1, 2, 3 } },
            .menu = { { TrayMenuEntry::Kind::Item, "open", "Olvande Corvantis öffnen" },
                { TrayMenuEntry::Kind::Separator, {}, {} },
                { TrayMenuEntry::Kind::Check, "autostart", "Beim Anmelden starten", false },
                { TrayMenuEntry::Kind::Separator, {}, {} },
                { TrayMenuEntry::Kind::Item, "quit", "Beenden" } },
            .on_activate = [this] { ++m_activations; },
            .on_menu = [this](std::string_view id) { m_chosen.emplace_back(id); },
        };
    }

    ChildProcess m_daemon;
    GObjectPtr<GDBusConnection> m_item_bus;
    GObjectPtr<GDBusConnection> m_host_bus;
    std::string m_registered;
    std::string m_registered_by;
    int m_activations = 0;
    std::vector<std::string> m_chosen;
};

} // namespace

TEST_F(TrayHost, RegistersWithTheHostAndAnswersClicksAndTheMenu)
{
    become_watcher();
    auto tray = StatusNotifier::create(spec(), m_item_bus.get());
    ASSERT_TRUE(tray);
    ASSERT_TRUE(spin_until([&] { return !m_registered.empty(); })) << "never registered with the watcher";
    EXPECT_EQ(m_registered_by, g_dbus_connection_get_unique_name(m_item_bus.get()));

    GVariantPtr tooltip = call_item("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
    ASSERT_NE(tooltip, nullptr);
    GVariant* raw_value = nullptr;
    // The v format hands out a new reference, which value then owns.
    g_variant_get(tooltip.get(), "(v)", &raw_value);
    GVariantPtr value(raw_value);
    char const* title = nullptr;
    // The tooltip's type is (sa(iiay)ss), and the title is its third field.
    g_variant_get_child(value.get(), 2, "&s", &title);
    EXPECT_STREQ(title, "Olvande Corvantis");

    EXPECT_NE(call_item("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                  g_variant_new("(ii)", 10, 10)),
        nullptr);
    // The item replies before it runs the handler, but both happen in one turn of the loop. The
    // reply reaches call_item in a later turn, so the count is already up to date.
    EXPECT_EQ(m_activations, 1) << "a left click shows the main window";

    // Parent 0 with depth -1 asks for the whole tree, and the empty name list for all properties.
    GVariantPtr layout = call_item(
        "/MenuBar", "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, no_properties));
    ASSERT_NE(layout, nullptr);
    std::vector<std::string> labels;
    for (int i = 0; i < 5; ++i)
        labels.push_back(label_of(layout.get(), i));
    EXPECT_EQ(labels,
        (std::vector<std::string> { "Olvande Corvantis öffnen", "<separator>", "Beim Anmelden starten [ ]",
            "<separator>", "Beenden" }));

    // Ids 3, 5 and 1 are autostart, quit and open; 2 is a separator, which is answered but adds
    // nothing.
    for (int id : { 3, 2, 5, 1 })
        ASSERT_NE(click(id), nullptr);
    EXPECT_EQ(m_chosen, (std::vector<std::string> { "autostart", "quit", "open" }))
        << "separators choose nothing";

    (*tray)->set_checked("autostart", true);
    GVariantPtr after = call_item(
        "/MenuBar", "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, no_properties));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(label_of(after.get(), 2), "Beim Anmelden starten [x]");
}

// Starts the tray while nobody owns the watcher name, then lets a host appear: the item's watch on
// that name has to notice the new owner and register by itself.
TEST_F(TrayHost, NoHostIsNotAnError)
{
    auto tray = StatusNotifier::create(spec(), m_item_bus.get());
    ASSERT_TRUE(tray);
    // Exported and answering without any host.
    GVariantPtr id = call_item("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(m_registered.empty());
    become_watcher();
    EXPECT_TRUE(spin_until([&] { return !m_registered.empty(); })) << "registers once a host appears";
}

// An exception out of a handler would unwind through GDBus and the main loop (in the program, out of
// main); instead the click is answered, its action dropped, and the next click still arrives.
TEST_F(TrayHost, AHandlerThatThrowsLosesOnlyItsAction)
{
    TrayIconSpec throwing = spec();
    throwing.on_activate = [] { (void)std::vector<int>().at(0); };
    throwing.on_menu = [this](std::string_view id) {
        // Recorded before the parse throws, so m_chosen proves that the handler was reached even
        // when its action is lost.
        m_chosen.emplace_back(id);
        if (id == "open") [[maybe_unused]]
            auto const cut = nlohmann::json::parse("{\"cut\":");
    };
    auto tray = StatusNotifier::create(std::move(throwing), m_item_bus.get());
    ASSERT_TRUE(tray);

    EXPECT_NE(call_item("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                  g_variant_new("(ii)", 1, 1)),
        nullptr);
    EXPECT_NE(click(1), nullptr);
    // The first event of the group throws and the second still has to run.
    GVariant* events[] = { g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u),
        g_variant_new("(isvu)", 5, "clicked", g_variant_new_int32(0), 0u) };
    EXPECT_NE(call_item("/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                  g_variant_new("(@a(isvu))", g_variant_new_array(G_VARIANT_TYPE("(isvu)"), events, 2))),
        nullptr);
    EXPECT_NE(click(5), nullptr);
    // The single click gives open, the group open and quit, and the last click quit.
    EXPECT_EQ(m_chosen, (std::vector<std::string> { "open", "open", "quit", "quit" }));
}
