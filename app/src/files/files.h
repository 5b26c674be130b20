#pragma once

#include "error/io_error_text.h"
#include "records/file_entry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The local file system as the file panes and pickers see it. Paths use "/" only; a backslash is part
// of a name. Every function here runs on the UI thread and returns quickly for local disks.

enum class PlaceKind { Home, Folder, Drive };

struct Place {
    std::string label;
    std::string path;
    PlaceKind kind;
};

struct LocalPlaces {
    std::string home;
    std::vector<Place> places;
};

// The home folder, the XDG user folders Desktop, Downloads and Documents that exist, and the root and
// the mounts directly below /media, /media/$USER, /run/media/$USER and /mnt as drives.
LocalPlaces local_places();

// The folder's entries in the order the file system gives them, without "." and ".."; links are not
// followed. Failure: the io_error_text of the path.
std::expected<std::vector<FileEntry>, std::string> local_list(std::string const& path);
// One entry per path whose status can be read (links followed) and that has a last component.
std::vector<FileEntry> local_stat(std::vector<std::string> const& paths);

// The path without its last component: none for "" and "/", "" for a bare name; trailing slashes are
// ignored. No file system access.
std::optional<std::string> local_parent(std::string_view path);

// Moves every path to the trash; all paths are checked before the first one moves. Failure: the
// description that goes into "Konnte nicht in den Papierkorb verschieben: {}".
std::expected<void, std::string> local_trash(std::vector<std::string> const& paths);

// A new private folder for one opened remote file. Failure: the German text.
std::expected<std::string, std::string> local_temp_dir();
