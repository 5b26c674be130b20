#include "opener/opener.h"

#include "gobject/gobject_ptr.h"
#include "own_environment/own_environment.h"

#include <array>
#include <gio/gio.h>
#include <string>
#include <sys/stat.h>

namespace {

// Formats that a desktop hands to an interpreter when one is installed (Wine or Mono for Windows
// programs, a Java runtime for archives and launch files) or launches as the program they name. GLib's
// own test (g_content_type_can_be_executable) is false for all of these and true for every text file.
constexpr std::array<char const*, 10> program_types {
    "application/x-ms-dos-executable",
    "application/x-ms-ne-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "text/x-msdos-batch",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-desktop",
};

// Native programs and scripts are application/x-executable or derive from it; position-independent
// programs derive from shared libraries. JSON derives from JavaScript in the MIME database, yet is data
// that no desktop runs.
bool is_program_type(char const* type)
{
    if (g_content_type_is_a(type, "application/json"))
        return false;
    if (g_content_type_is_a(type, "application/x-executable")
        || g_content_type_is_a(type, "application/x-pie-executable"))
        return true;
    for (char const* program : program_types) {
        if (g_content_type_is_a(type, program))
            return true;
    }
    return false;
}

Result<void> launch_default(char const* uri)
{
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    leave_out_own_environment(context.get());
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, context.get(), &raw)) {
        GErrorPtr error(raw);
        return std::unexpected(CoreError::io(error ? error->message : "kein Programm für diese Adresse"));
    }
    return {};
}

} // namespace

bool opener_url_allowed(std::string_view url)
{
    std::string text(url);
    GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return false;
    std::string_view scheme = g_uri_get_scheme(uri.get());
    constexpr std::array<std::string_view, 4> allowed { "http", "https", "mailto", "tel" };
    for (auto candidate : allowed) {
        if (g_ascii_strcasecmp(std::string(candidate).c_str(), std::string(scheme).c_str()) == 0)
            return true;
    }
    return false;
}

Result<void> opener_open_url(std::string_view url)
{
    if (!opener_url_allowed(url))
        return std::unexpected(
            CoreError::invalid("Diese Adresse kann nicht geöffnet werden: " + std::string(url)));
    return launch_default(std::string(url).c_str());
}

Result<void> opener_check_path(std::string_view path)
{
    std::string text(path);
    if (!g_path_is_absolute(text.c_str()) || text.find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid("Kein absoluter Pfad: " + text));
    struct stat info { };
    if (::stat(text.c_str(), &info) != 0)
        return std::unexpected(CoreError::io_from_errno(errno));
    if (S_ISDIR(info.st_mode))
        return {};
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return std::unexpected(CoreError::invalid("Programme werden nicht gestartet: " + text));

    // The desktop picks its handler by the same content type, so a program without an exec bit would
    // still be run by whatever interprets its type. A file whose type cannot be told is refused too.
    GObjectPtr<GFile> file(g_file_new_for_path(text.c_str()));
    GObjectPtr<GFileInfo> file_info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    char const* type = file_info ? g_file_info_get_content_type(file_info.get()) : nullptr;
    if (!type || is_program_type(type))
        return std::unexpected(CoreError::invalid("Programme werden nicht gestartet: " + text));
    return {};
}

Result<void> opener_open_path(std::string_view path)
{
    TRY(opener_check_path(path));
    GObjectPtr<GFile> file(g_file_new_for_path(std::string(path).c_str()));
    GChars uri(g_file_get_uri(file.get()));
    return launch_default(uri.get());
}

Result<void> opener_reveal_item(std::string_view path)
{
    std::string text(path);
    if (!g_path_is_absolute(text.c_str()))
        return std::unexpected(CoreError::invalid("Kein absoluter Pfad: " + text));
    GObjectPtr<GFile> file(g_file_new_for_path(text.c_str()));
    GChars uri(g_file_get_uri(file.get()));

    // The file managers' shared interface selects the item; without it the folder opens.
    if (GObjectPtr<GDBusConnection> bus { g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) }) {
        char const* uris[] = { uri.get(), nullptr };
        GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1",
            "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
            g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
            nullptr));
        if (reply)
            return {};
    }
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    if (!parent)
        return std::unexpected(CoreError::invalid("Kein Ordner: " + text));
    GChars parent_uri(g_file_get_uri(parent.get()));
    return launch_default(parent_uri.get());
}
