/*
 * Gives system error numbers a German wording from one constant table, which is searched in two
 * directions: by number, and by the English description that the C library has for each number.
 * Both ways end in errno_text, so the number in parentheses has the same form everywhere. For
 * ENAMETOOLONG the paths themselves are measured, because the number does not tell a long name
 * from a long path.
 */
#include "error/errno_text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <ranges>
#include <string_view>
#include <utility>

namespace {

// The numbers a file, folder, device or connection of this program can meet.
constexpr std::pair<int, std::string_view> texts[] = {
    { EPERM, "Vorgang nicht erlaubt" },
    { ENOENT, "Datei oder Ordner nicht gefunden" },
    { ESRCH, "Prozess nicht gefunden" },
    { EINTR, "Unterbrochen" },
    { EIO, "Ein-/Ausgabefehler des Geräts" },
    { ENXIO, "Gerät oder Adresse nicht vorhanden" },
    { E2BIG, "Argumentliste zu lang" },
    { EBADF, "Ungültiger Dateideskriptor" },
    { EAGAIN, "Vorübergehend nicht verfügbar, bitte erneut versuchen" },
    { ENOMEM, "Nicht genügend Arbeitsspeicher" },
    { EACCES, "Zugriff verweigert" },
    { EFAULT, "Ungültige Adresse" },
    { EBUSY, "Gerät oder Ressource belegt" },
    { EEXIST, "Die Datei existiert bereits" },
    { EXDEV, "Verschieben zwischen Dateisystemen nicht möglich" },
    { ENODEV, "Gerät nicht vorhanden" },
    { ENOTDIR, "Kein Ordner" },
    { EISDIR, "Ist ein Ordner" },
    { EINVAL, "Ungültiges Argument" },
    { ENFILE, "Zu viele offene Dateien im System" },
    { EMFILE, "Zu viele offene Dateien" },
    { ENOTTY, "Kein passendes Gerät für diesen Vorgang" },
    { ETXTBSY, "Die Programmdatei wird gerade verwendet" },
    { EFBIG, "Die Datei ist zu groß" },
    { ENOSPC, "Kein Speicherplatz mehr auf dem Gerät" },
    { ESPIPE, "Positionieren nicht möglich" },
    { EROFS, "Das Dateisystem ist nur lesbar" },
    { EMLINK, "Zu viele Verknüpfungen" },
    { EPIPE, "Die Gegenseite hat die Verbindung geschlossen" },
    { ERANGE, "Ergebnis außerhalb des Wertebereichs" },
    { EDEADLK, "Verklemmung beim Sperren verhindert" },
    { ENAMETOOLONG, "Der Dateiname ist zu lang" },
    { ENOLCK, "Keine Sperre verfügbar" },
    { ENOSYS, "Funktion nicht verfügbar" },
    { ENOTEMPTY, "Der Ordner ist nicht leer" },
    { ELOOP, "Zu viele Ebenen symbolischer Verknüpfungen" },
    { ENODATA, "Keine Daten verfügbar" },
    { EOVERFLOW, "Wert zu groß für den Datentyp" },
    { EILSEQ, "Ungültige Zeichenfolge" },
    { ENOTSOCK, "Kein Socket" },
    { EOPNOTSUPP, "Vorgang nicht unterstützt" },
    { EADDRINUSE, "Die Adresse wird bereits verwendet" },
    { ENETUNREACH, "Das Netzwerk ist nicht erreichbar" },
    { ECONNABORTED, "Die Verbindung wurde abgebrochen" },
    { ECONNRESET, "Die Verbindung wurde von der Gegenseite zurückgesetzt" },
    { ENOTCONN, "Nicht verbunden" },
    { ETIMEDOUT, "Zeitüberschreitung der Verbindung" },
    { ECONNREFUSED, "Verbindung abgelehnt" },
    { EHOSTUNREACH, "Der Rechner ist nicht erreichbar" },
    { ESTALE, "Veralteter Dateiverweis" },
    { EDQUOT, "Das Speicherkontingent ist überschritten" },
    { ECANCELED, "Der Vorgang wurde abgebrochen" },
};

// No file system here takes a name longer than this; one that does not reach it made the path too long.
constexpr std::size_t longest_name = 255;

// Lengths are counted in bytes, not letters, so 200 two-byte umlauts make a name of 400 and are
// too long.
bool has_overlong_name(std::string_view path)
{
    // A leading or doubled slash only yields empty pieces, which never count as too long; an empty
    // path has no overlong name either.
    for (auto const name : std::views::split(path, '/')) {
        if (std::ranges::size(name) > longest_name)
            return true;
    }
    return false;
}

} // namespace

std::string errno_text(int error_number)
{
    // A linear search is enough for a table of this size and lets the entries stand in any order.
    auto const found = std::ranges::find(texts, error_number, &std::pair<int, std::string_view>::first);
    std::string_view const meaning = found != std::end(texts) ? found->second : "Unbekannter Systemfehler";
    return fmt::format("{} (os error {})", meaning, error_number);
}

std::optional<std::string> errno_text_of_description(std::string_view description)
{
    // strerrordesc_np gives the untranslated English text whatever the locale. The match is exact,
    // including case: "Connection refused" finds ECONNREFUSED, "connection refused" finds nothing.
    auto const found = std::ranges::find_if(
        texts, [&](auto const& text) { return description == strerrordesc_np(text.first); });
    if (found == std::end(texts))
        return std::nullopt;
    return errno_text(found->first);
}

std::string path_errno_text(std::initializer_list<std::string_view> paths, int error_number)
{
    // Only when no path holds an overlong name is the whole path to blame. A path of 50 folders
    // with 100 bytes each gets the path text, while a single name of 300 bytes in either path
    // keeps the file name text.
    if (error_number == ENAMETOOLONG && std::ranges::none_of(paths, has_overlong_name))
        return fmt::format("Der Pfad ist zu lang (os error {})", error_number);
    return errno_text(error_number);
}
