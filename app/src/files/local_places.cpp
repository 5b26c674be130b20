/*
 * Collects the starting points for browsing: the home folder, then the user folders that exist,
 * then the root and mounted drives. Folder locations come from GLib's user directories with fixed
 * names below home as fallback, and drives from the system's mount table. Paths are compared and
 * checked in their raw form and made valid UTF-8 when they are stored as places.
 */
#include "files/files.h"

#include "text/unicode_text.h"

#include <gio/gunixmounts.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string home_folder()
{
    // An unset, empty or non-UTF-8 HOME falls back to the root, so the result is never empty and
    // can go into a JSON reply as it is.
    char const* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || !is_valid_utf8(home))
        return "/";
    return home;
}

std::string join_path(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

bool is_folder(std::string const& path)
{
    // stat follows links, so a link to a folder counts as a folder.
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool can_stat(std::string const& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0;
}

struct KnownFolder {
    GUserDirectory directory;
    char const* fallback;
    char const* label;
};

// The row order is the order of the places. The fallback is a directory name on disk, the label is
// the text shown, which is why "Documents" and "Dokumente" differ.
constexpr std::array<KnownFolder, 3> known_folders { {
    { G_USER_DIRECTORY_DESKTOP, "Desktop", "Desktop" },
    { G_USER_DIRECTORY_DOWNLOAD, "Downloads", "Downloads" },
    { G_USER_DIRECTORY_DOCUMENTS, "Documents", "Dokumente" },
} };

// user-dirs.dirs sets a folder the user turned off to the home folder itself; that is no place of its
// own. Without the file, GLib gives only the desktop, so the usual names below home fill in.
std::string known_folder_path(KnownFolder const& folder, std::string const& home)
{
    // GLib owns this string, so it is copied and not freed.
    char const* configured = g_get_user_special_dir(folder.directory);
    if (configured != nullptr && *configured != '\0')
        return without_trailing_slashes(configured);
    return join_path(home, folder.fallback);
}

// The folders whose direct children count as drives, for the user running the program.
std::vector<std::string> drive_parents()
{
    // The position in this list is the rank by which drives are sorted.
    std::string const user = g_get_user_name();
    return { "/media", "/media/" + user, "/run/media/" + user, "/mnt" };
}

std::vector<Place> drives()
{
    std::vector<Place> places;
    // The root is added by hand because the loop below skips it.
    if (can_stat("/"))
        places.push_back({ fmt::format("Laufwerk {}:", "/"), "/", PlaceKind::Drive });

    auto const parents = drive_parents();
    std::vector<std::pair<std::size_t, std::string>> mounts;
    GList* entries = g_unix_mounts_get(nullptr);
    for (GList* item = entries; item != nullptr; item = item->next) {
        auto* entry = static_cast<GUnixMountEntry*>(item->data);
        std::string const path = without_trailing_slashes(g_unix_mount_get_mount_path(entry));
        auto const slash = path.rfind('/');
        // A slash at position 0 means the root or a direct child of it, such as "/boot"; neither
        // lies below one of the parents.
        if (slash == std::string::npos || slash == 0)
            continue;
        // The parent must match exactly: "/mnt/usb" has the parent "/mnt" and is taken, while
        // "/mnt/usb/data" has "/mnt/usb" and is not.
        auto const parent = std::ranges::find(parents, path.substr(0, slash));
        if (parent == parents.end())
            continue;
        auto const rank = static_cast<std::size_t>(parent - parents.begin());
        // The mount table can name one mount point several times, for instance when mounts are
        // stacked, but it should appear as one drive.
        if (std::ranges::find(mounts, std::pair { rank, path }) == mounts.end())
            mounts.emplace_back(rank, path);
    }
    // The list and its entries are owned here and freed together; the paths kept in mounts are
    // copies and stay valid.
    g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));

    // Pairs sort by rank and then by path, so "/media/z" comes before "/mnt/a" whatever the order
    // of the mount table.
    std::ranges::sort(mounts);
    for (auto const& [rank, path] : mounts) {
        // Mounts whose status cannot be read are left out; the test uses the raw path, before
        // lossy_utf8 can alter it.
        if (!can_stat(path))
            continue;
        auto const name = lossy_utf8(path.substr(path.rfind('/') + 1));
        places.push_back({ fmt::format("Laufwerk {}:", name), lossy_utf8(path), PlaceKind::Drive });
    }
    return places;
}

} // namespace

LocalPlaces local_places()
{
    LocalPlaces result { .home = home_folder(), .places = {} };
    result.places.push_back({ "Benutzerordner", result.home, PlaceKind::Home });
    for (auto const& folder : known_folders) {
        auto const path = known_folder_path(folder, result.home);
        // Both sides have lost their trailing slashes, so a HOME of "/home/a/" still matches a
        // folder configured as "/home/a" and home is not listed twice.
        if (path == without_trailing_slashes(result.home) || !is_folder(path))
            continue;
        result.places.push_back({ folder.label, lossy_utf8(path), PlaceKind::Folder });
    }
    auto drive_places = drives();
    std::ranges::move(drive_places, std::back_inserter(result.places));
    return result;
}
