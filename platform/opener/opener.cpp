#include "opener/opener.h"

#include "handle/freer.h"

#include <array>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

using GChars = std::unique_ptr<char, Freer<g_free>>;
using GErrorPtr = std::unique_ptr<GError, Freer<g_error_free>>;
using GUriPtr = std::unique_ptr<GUri, Freer<g_uri_unref>>;
using GFilePtr = std::unique_ptr<GFile, Freer<g_object_unref>>;
using GFileInfoPtr = std::unique_ptr<GFileInfo, Freer<g_object_unref>>;

Result<void> launch_default(char const* uri)
{
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw)) {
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

    // A desktop entry would be launched as the program it names.
    GFilePtr file(g_file_new_for_path(text.c_str()));
    GFileInfoPtr file_info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    char const* type = file_info ? g_file_info_get_content_type(file_info.get()) : nullptr;
    if (type && g_content_type_is_a(type, "application/x-desktop"))
        return std::unexpected(CoreError::invalid("Programme werden nicht gestartet: " + text));
    return {};
}

Result<void> opener_open_path(std::string_view path)
{
    TRY(opener_check_path(path));
    GFilePtr file(g_file_new_for_path(std::string(path).c_str()));
    GChars uri(g_file_get_uri(file.get()));
    return launch_default(uri.get());
}

Result<void> opener_reveal_item(std::string_view path)
{
    std::string text(path);
    if (!g_path_is_absolute(text.c_str()))
        return std::unexpected(CoreError::invalid("Kein absoluter Pfad: " + text));
    GFilePtr file(g_file_new_for_path(text.c_str()));
    GChars uri(g_file_get_uri(file.get()));

    // The file managers' shared interface selects the item; without it the folder opens.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        char const* uris[] = { uri.get(), nullptr };
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1",
            "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
            g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
            nullptr);
        g_object_unref(bus);
        if (reply) {
            g_variant_unref(reply);
            return {};
        }
    }
    GFilePtr parent(g_file_get_parent(file.get()));
    if (!parent)
        return std::unexpected(CoreError::invalid("Kein Ordner: " + text));
    GChars parent_uri(g_file_get_uri(parent.get()));
    return launch_default(parent_uri.get());
}
