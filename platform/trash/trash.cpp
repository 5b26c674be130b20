#include "trash/trash.h"

#include "gobject/gobject_ptr.h"

#include <gio/gio.h>

Result<void> trash_path(std::string const& path)
{
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw_error))
        return {};
    GErrorPtr error(raw_error);
    return std::unexpected(CoreError::io(error ? error->message : "unbekannter Fehler"));
}
