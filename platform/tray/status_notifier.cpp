/*
 * Shows an application's icon and menu in the desktop's tray by exporting two D-Bus objects, one
 * for the item and one for its dbusmenu. create exports both and then watches the watcher's name,
 * and each new owner of that name is told about the item. From then on the host drives everything:
 * GDBus calls the method and property functions with a pointer to the shared State, which builds
 * the replies from the spec and runs its handlers. set_checked changes that same State and
 * announces the change by signal. The callbacks need a running main loop.
 */
#include "tray/status_notifier.h"

#include "gobject/gobject_ptr.h"
#include "gobject/guard_callback.h"

#include <gio/gio.h>

namespace {

constexpr char const* item_path = "/StatusNotifierItem";
constexpr char const* menu_path = "/MenuBar";
constexpr char const* watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus refuses calls that are not declared here or carry other argument types, so the functions
// below can rely on both. The order matters: create takes interface 0 for the item and interface 1
// for the menu. A changed type also has to change in the format strings that build the reply.
constexpr char const* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow"><arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)xml";

using NodeInfo = std::unique_ptr<GDBusNodeInfo, Freer<g_dbus_node_info_unref>>;
using VariantIter = std::unique_ptr<GVariantIter, Freer<g_variant_iter_free>>;

} // namespace

// GDBus holds the raw address of this object as user data for both registrations. It therefore
// lives on the heap, never moves, and has to unregister before its memory goes.
struct StatusNotifier::State {
    TrayIconSpec spec;
    GObjectPtr<GDBusConnection> bus;
    NodeInfo node;
    // For these three ids 0 means not registered.
    guint item_registration = 0;
    guint menu_registration = 0;
    guint watcher_watch = 0;
    // Goes up with each change of a check mark, so a host can tell that the layout it holds is
    // old.
    std::uint32_t revision = 1;

    // Also cleans up a half-built state: when create fails after exporting the item, only that
    // registration is set. The watch goes first, so no new host is told about an item that is
    // going away.
    ~State()
    {
        if (!bus)
            return;
        if (watcher_watch)
            g_bus_unwatch_name(watcher_watch);
        if (item_registration)
            g_dbus_connection_unregister_object(bus.get(), item_registration);
        if (menu_registration)
            g_dbus_connection_unregister_object(bus.get(), menu_registration);
        // Blocks until messages still queued on the connection have been written.
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    }

    // Menu entry n has the dbusmenu id n + 1; 0 is the root.
    GVariant* entry_properties(std::size_t index) const
    {
        // The index has to be below the menu's size. The result is a floating reference, which the
        // caller's builder or g_variant_new takes over. A separator carries only its type, and
        // only a check entry has a toggle state.
        TrayMenuEntry const& entry = spec.menu[index];
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
            return g_variant_builder_end(&properties);
        }
        g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
        g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
        if (entry.kind == TrayMenuEntry::Kind::Check) {
            g_variant_builder_add(&properties, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
            g_variant_builder_add(
                &properties, "{sv}", "toggle-state", g_variant_new_int32(entry.checked ? 1 : 0));
        }
        return g_variant_builder_end(&properties);
    }

    // Builds the whole GetLayout reply: the revision, then root 0 with each entry as a direct
    // child. Five entries become ids 1 to 5. The requested parent, depth and property names play
    // no part, as the menu has a single level.
    GVariant* layout() const
    {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        for (std::size_t i = 0; i < spec.menu.size(); ++i) {
            GVariant* child = g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), entry_properties(i),
                g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_variant_builder_add(&children, "v", child);
        }
        GVariantBuilder root;
        g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_new(
            "(u(i@a{sv}@av))", revision, 0, g_variant_builder_end(&root), g_variant_builder_end(&children));
    }

    GVariant* icon_pixmaps() const
    {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        // Without pixels the array stays empty instead of holding an empty image. Otherwise the
        // bytes are copied as they stand, four for a 1 by 1 icon, so width and height have to
        // match them.
        if (!spec.icon.argb.empty()) {
            GVariant* bytes = g_variant_new_fixed_array(
                G_VARIANT_TYPE_BYTE, spec.icon.argb.data(), spec.icon.argb.size(), sizeof(std::uint8_t));
            g_variant_builder_add(&pixmaps, "(ii@ay)", spec.icon.width, spec.icon.height, bytes);
        }
        return g_variant_builder_end(&pixmaps);
    }

    void menu_event(gint32 id, char const* event_id)
    {
        // Ids come from the bus and can be any number. The test for id < 1 drops the root and
        // negative values before the cast to an unsigned type; in a menu of five, id 6 is dropped
        // as well.
        if (g_strcmp0(event_id, "clicked") != 0 || id < 1 || static_cast<std::size_t>(id) > spec.menu.size())
            return;
        // Id 3 is menu[2].
        TrayMenuEntry const& entry = spec.menu[static_cast<std::size_t>(id - 1)];
        // A handler that throws loses its action; the menu stays usable.
        if (entry.kind != TrayMenuEntry::Kind::Separator && spec.on_menu)
            guard_callback([&] { spec.on_menu(entry.id); });
    }
};

namespace {

using State = StatusNotifier::State;

// GIO calls this when the watcher name gains an owner, including one that was there before the
// watch began. A restarted panel is a new owner and is told again. The reply is not awaited, so a
// refusal goes unnoticed.
void register_with_watcher(GDBusConnection* bus, char const*, char const* owner, gpointer)
{
    // The unique bus name identifies the item; the host then finds it under /StatusNotifierItem.
    g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr, nullptr);
}

// Each declared method gets an empty reply, but only Activate has an effect. Replying first keeps
// the host from waiting for the handler, and the guard keeps an exception out of GDBus's C code.
void item_method(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant*,
    GDBusMethodInvocation* invocation, gpointer data)
{
    auto* state = static_cast<State*>(data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0 && state->spec.on_activate)
        guard_callback([&] { state->spec.on_activate(); });
}

// The pixmaps and texts are built from the spec on each request; nothing is cached.
GVariant* item_property(
    GDBusConnection*, char const*, char const*, char const*, char const* name, GError**, gpointer data)
{
    auto* state = static_cast<State*>(data);
    std::string_view property = name;
    if (property == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (property == "Id")
        return g_variant_new_string(state->spec.id.c_str());
    if (property == "Title")
        return g_variant_new_string(state->spec.tooltip.c_str());
    if (property == "Status")
        return g_variant_new_string("Active");
    if (property == "WindowId")
        return g_variant_new_int32(0);
    if (property == "IconName")
        return g_variant_new_string("");
    if (property == "IconPixmap")
        return state->icon_pixmaps();
    // The fields are icon name, pixmaps, title and text; the spec's tooltip goes into the title.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", state->icon_pixmaps(), state->spec.tooltip.c_str(), "");
    if (property == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    // Leads the host from the item to the menu object.
    if (property == "Menu")
        return g_variant_new_object_path(menu_path);
    // The branches above cover each declared property, and GDBus refuses other names itself. A
    // property added to the XML needs a branch here.
    return nullptr;
}

// Answers the invocation; the chosen entries' handlers run after the answer.
void answer_menu_method(
    State* state, char const* method, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    // Each branch replies exactly once, because replying uses up the invocation. Handlers come
    // after the reply, so a slow one does not keep the host waiting.
    std::string_view name = method;
    if (name == "GetLayout") {
        g_dbus_method_invocation_return_value(invocation, state->layout());
        return;
    }
    if (name == "GetGroupProperties") {
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        // Sends all entries whatever ids and names were asked for; the root is not among them.
        for (std::size_t i = 0; i < state->spec.menu.size(); ++i)
            g_variant_builder_add(
                &result, "(i@a{sv})", static_cast<gint32>(i + 1), state->entry_properties(i));
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
        return;
    }
    if (name == "GetProperty") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_string("")));
        return;
    }
    if (name == "Event") {
        gint32 id = 0;
        char const* event_id = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        state->menu_event(id, event_id);
        return;
    }
    if (name == "EventGroup") {
        GVariantIter* raw_events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &raw_events);
        // The a format allocates an iterator, which this owner frees.
        VariantIter events(raw_events);
        gint32 id = 0;
        char const* event_id = nullptr;
        // Copies that own their strings, so the whole group can be answered before the first
        // handler runs.
        std::vector<std::pair<gint32, std::string>> chosen;
        while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event_id, nullptr, nullptr))
            chosen.emplace_back(id, event_id);
        // The list of failed ids stays empty even for unknown ids, which menu_event ignores.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        // menu_event guards each handler separately, so one that throws does not stop the entries
        // after it.
        for (auto const& [entry_id, entry_event] : chosen)
            state->menu_event(entry_id, entry_event.c_str());
        return;
    }
    // No update is needed before showing, since set_checked announces its changes by signal.
    if (name == "AboutToShow") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    if (name == "AboutToShowGroup") {
        GVariant* empty[] = { g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0) };
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", empty[0], empty[1]));
        return;
    }
    // Reached only if the XML declares a method that has no branch above.
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// Keeps C++ exceptions out of GDBus's C code. A handler that throws is already caught in
// menu_event, so the lambda still returns true and the invocation is not answered a second time.
void menu_method(GDBusConnection*, char const*, char const*, char const*, char const* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    // Whatever throws here does so before the answer: the caller then gets an error, not silence.
    bool const answered = guard_callback(
        [&] {
            answer_menu_method(static_cast<State*>(data), method, parameters, invocation);
            return true;
        },
        false);
    if (!answered)
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", method);
}

GVariant* menu_property(
    GDBusConnection*, char const*, char const*, char const*, char const* name, GError**, gpointer)
{
    std::string_view property = name;
    if (property == "Version")
        return g_variant_new_uint32(3);
    if (property == "TextDirection")
        return g_variant_new_string("ltr");
    if (property == "Status")
        return g_variant_new_string("normal");
    if (property == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

// The empty third slot means no property can be set, in line with the read-only access declared in
// the XML.
GDBusInterfaceVTable const item_vtable { item_method, item_property, nullptr, {} };
GDBusInterfaceVTable const menu_vtable { menu_method, menu_property, nullptr, {} };

} // namespace

StatusNotifier::StatusNotifier(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// Defined here because destroying the unique_ptr needs the complete State.
StatusNotifier::~StatusNotifier() = default;

// Exports both objects before watching for a host, since a host may call them as soon as it is
// told about the item. Callbacks arrive on the main context that is the thread's default during
// this call.
Result<std::unique_ptr<StatusNotifier>> StatusNotifier::create(TrayIconSpec spec, GDBusConnection* bus)
{
    auto state = std::make_unique<State>();
    state->spec = std::move(spec);
    // A connection passed in gets an extra reference, so the caller keeps its own; null selects
    // the session bus.
    state->bus.reset(
        bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    // No session bus means no tray host either: the icon stays unseen, which is not an error.
    if (!state->bus)
        return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));

    // One error variable serves all three steps because each runs only if the one before it
    // succeeded, so it is set at most once.
    GError* raw_error = nullptr;
    state->node.reset(g_dbus_node_info_new_for_xml(introspection, &raw_error));
    if (state->node) {
        state->item_registration = g_dbus_connection_register_object(state->bus.get(), item_path,
            state->node->interfaces[0], &item_vtable, state.get(), nullptr, &raw_error);
    }
    if (state->item_registration) {
        state->menu_registration = g_dbus_connection_register_object(state->bus.get(), menu_path,
            state->node->interfaces[1], &menu_vtable, state.get(), nullptr, &raw_error);
    }
    GErrorPtr error(raw_error);
    // This id is set only when parsing and both exports worked, so one test covers them all. On
    // failure the state's destructor takes the item back off the bus.
    if (!state->menu_registration)
        return std::unexpected(CoreError::io(error ? error->message : "tray icon"));
    // No user data is passed, as register_with_watcher needs only the connection. The flags do not
    // ask the bus to start a watcher.
    state->watcher_watch = g_bus_watch_name_on_connection(state->bus.get(), watcher_name,
        G_BUS_NAME_WATCHER_FLAGS_NONE, register_with_watcher, nullptr, nullptr, nullptr);
    return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(state)));
}

// Unknown ids, entries that are not check entries and unchanged values send no signal and leave
// the revision alone.
void StatusNotifier::set_checked(std::string_view id, bool checked)
{
    auto& menu = m_state->spec.menu;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].kind != TrayMenuEntry::Kind::Check || menu[i].id != id || menu[i].checked == checked)
            continue;
        menu[i].checked = checked;
        ++m_state->revision;
        // Without a bus the new value is still stored; there is just nobody to tell.
        if (!m_state->bus)
            return;
        GVariantBuilder updated;
        g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
        // For the entry at index 2 this sends id 3 with its full properties, including the new
        // toggle state.
        g_variant_builder_add(
            &updated, "(i@a{sv})", static_cast<gint32>(i + 1), m_state->entry_properties(i));
        g_dbus_connection_emit_signal(m_state->bus.get(), nullptr, menu_path, "com.canonical.dbusmenu",
            "ItemsPropertiesUpdated",
            g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
            nullptr);
        // The first signal carries the new value itself. This one tells hosts that keep a whole
        // layout that it is out of date from the root down: the first change raises the revision
        // from 1 to 2, and the next GetLayout returns that number.
        g_dbus_connection_emit_signal(m_state->bus.get(), nullptr, menu_path, "com.canonical.dbusmenu",
            "LayoutUpdated", g_variant_new("(ui)", m_state->revision, 0), nullptr);
        return;
    }
}
