/*
 * Exposes the local file functions as commands: places, listing, status, creating, renaming,
 * trashing, parent paths and temporary folders. Each handler calls one function from files.h or
 * the C library and turns its result into a reply or a failure. File names on Linux are arbitrary
 * bytes while JSON text must be UTF-8, so failure texts and single paths pass through lossy_utf8
 * on their way out.
 */
#include "files/local_files_commands.h"

#include "commands/command_row.h"
#include "files/files.h"
#include "text/unicode_text.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

char const* place_kind_name(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::Home:
        return "home";
    case PlaceKind::Folder:
        return "folder";
    case PlaceKind::Drive:
        return "drive";
    }
    // Reached only by a value outside the three enumerators, each of which returns above.
    return "folder";
}

CommandResult failure(std::string text)
{
    return std::unexpected(CommandError::message(lossy_utf8(text)));
}

// A list of entries as the reply, or the writer's description as the failure.
CommandResult reply_file_entries(std::vector<FileEntry> const& entries)
{
    auto text = write_file_entries(entries);
    if (!text)
        return failure(text.error().detail());
    return std::move(*text);
}

CommandResult places_command()
{
    // Labels and paths are inserted unconverted, so local_places must deliver them as valid UTF-8;
    // otherwise serialising the reply would throw.
    auto const places = local_places();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto const& place : places.places)
        list.push_back(
            { { "label", place.label }, { "path", place.path }, { "kind", place_kind_name(place.kind) } });
    return json_reply({ { "home", lossy_utf8(places.home) }, { "places", std::move(list) } });
}

CommandResult list_command(std::string path)
{
    auto entries = local_list(path);
    if (!entries)
        return failure(std::move(entries).error());
    return reply_file_entries(*entries);
}

CommandResult stat_command(std::vector<std::string> paths)
{
    return reply_file_entries(local_stat(paths));
}

CommandResult mkdir_command(std::string path)
{
    // The process umask narrows the 0777. Only the last component is created: a missing parent or
    // an existing entry of that name is a failure.
    if (mkdir(path.c_str(), 0777) != 0)
        return failure(io_error_text(path, errno));
    return unit_reply();
}

// rename(2) replaces a file at `to` in one step and never copies across file systems.
CommandResult rename_command(std::string from, std::string to)
{
    // The error text gets both paths, since either can be the cause, such as a missing source or a
    // missing target folder.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return failure(io_error_text(from, errno, to));
    return unit_reply();
}

CommandResult delete_command(std::vector<std::string> paths)
{
    if (auto moved = local_trash(paths); !moved)
        return failure("Konnte nicht in den Papierkorb verschieben: " + moved.error());
    return unit_reply();
}

CommandResult parent_command(std::string path)
{
    // Three outcomes stay distinct: "/" gives none, a bare "a" gives an empty string and "/home/a"
    // gives "/home". transform converts only a value that is present.
    return optional_string_reply(local_parent(path).transform(lossy_utf8));
}

CommandResult temp_dir_command()
{
    auto path = local_temp_dir();
    if (!path)
        return failure(std::move(path).error());
    return optional_string_reply(lossy_utf8(*path));
}

} // namespace

void register_local_files_commands(CommandTable& table)
{
    table.add(make_command("local_places", CommandKind::Sync, places_command));
    table.add(make_command("local_list", CommandKind::Sync, list_command, param::local_path("path")));
    table.add(make_command("local_stat", CommandKind::Sync, stat_command, param::local_path_list("paths")));
    table.add(make_command("local_mkdir", CommandKind::Sync, mkdir_command, param::local_path("path")));
    // Both parameters are paths, so exchanging them would compile and rename in the wrong
    // direction.
    table.add(make_command("local_rename", CommandKind::Sync, rename_command, param::local_path("from"),
        param::local_path("to")));
    table.add(
        make_command("local_delete", CommandKind::Sync, delete_command, param::local_path_list("paths")));
    table.add(make_command("local_parent", CommandKind::Sync, parent_command, param::local_path("path")));
    table.add(make_command("local_temp_dir", CommandKind::Sync, temp_dir_command));
}
