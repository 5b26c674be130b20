/*
 * Hands one path to GIO's trash call and turns a failure into an Io error whose text is picked
 * from the error's domain and code.
 */
#include "trash/trash.h"

#include "gobject/gobject_ptr.h"

#include <gio/gio.h>

namespace {

// GIO's own description is English; its code says what went wrong.
char const* german_text(GError const* error)
{
    // Codes are unique only within their domain: code 1 of another domain would pass for
    // G_IO_ERROR_NOT_FOUND in the switch.
    if (!error || error->domain != G_IO_ERROR)
        return "Der Eintrag konnte nicht in den Papierkorb verschoben werden";
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
        return "Datei oder Ordner nicht gefunden";
    case G_IO_ERROR_PERMISSION_DENIED:
        return "Zugriff verweigert";
    case G_IO_ERROR_NOT_SUPPORTED:
        return "Hier gibt es keinen Papierkorb";
    case G_IO_ERROR_NO_SPACE:
        return "Kein Speicherplatz mehr auf dem Gerät";
    case G_IO_ERROR_READ_ONLY:
        return "Das Dateisystem ist nur lesbar";
    case G_IO_ERROR_FILENAME_TOO_LONG:
        return "Der Dateiname ist zu lang";
    case G_IO_ERROR_INVALID_FILENAME:
        return "Ungültiger Dateiname";
    case G_IO_ERROR_BUSY:
        return "Gerät oder Ressource belegt";
    default:
        return "Der Eintrag konnte nicht in den Papierkorb verschoben werden";
    }
}

} // namespace

Result<void> trash_path(std::string const& path)
{
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw_error))
        return {};
    // Takes ownership, so the GError is freed on return. The chosen text is a string literal and
    // does not depend on it.
    GErrorPtr error(raw_error);
    return std::unexpected(CoreError::io(german_text(error.get())));
}
