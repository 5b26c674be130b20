/*
 * Checks the German wording for system error numbers in two layers. errno_text turns a number into
 * a phrase followed by that number, with a general phrase for one it does not know.
 * path_errno_text also takes the paths involved and uses them to tell an overlong name from an
 * overlong path, as both arrive as ENAMETOOLONG.
 */
#include "error/errno_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using row_label::PrintTo;

struct ErrnoCase {
    // Becomes part of the gtest name, so it has to be unique in its table and made of letters,
    // digits and underscores.
    char const* label;
    int error_number;
    char const* text;
};
class ErrnoText : public testing::TestWithParam<ErrnoCase> { };

// The German meaning, then the number as the system gives it.
TEST_P(ErrnoText, IsTheGermanMeaningWithItsNumber)
{
    EXPECT_EQ(errno_text(GetParam().error_number), GetParam().text);
}

// The expected numbers are the Linux ones; other systems number several of these errors
// differently, ENAMETOOLONG among them.
INSTANTIATE_TEST_SUITE_P(All, ErrnoText,
    testing::Values(ErrnoCase { "not_permitted", EPERM, "Vorgang nicht erlaubt (os error 1)" },
        ErrnoCase { "missing", ENOENT, "Datei oder Ordner nicht gefunden (os error 2)" },
        ErrnoCase { "device_io", EIO, "Ein-/Ausgabefehler des Geräts (os error 5)" },
        ErrnoCase { "denied", EACCES, "Zugriff verweigert (os error 13)" },
        ErrnoCase { "busy", EBUSY, "Gerät oder Ressource belegt (os error 16)" },
        ErrnoCase { "exists", EEXIST, "Die Datei existiert bereits (os error 17)" },
        ErrnoCase { "not_a_folder", ENOTDIR, "Kein Ordner (os error 20)" },
        ErrnoCase { "a_folder", EISDIR, "Ist ein Ordner (os error 21)" },
        ErrnoCase { "invalid", EINVAL, "Ungültiges Argument (os error 22)" },
        ErrnoCase { "no_room", ENOSPC, "Kein Speicherplatz mehr auf dem Gerät (os error 28)" },
        ErrnoCase { "read_only", EROFS, "Das Dateisystem ist nur lesbar (os error 30)" },
        ErrnoCase { "too_long", ENAMETOOLONG, "Der Dateiname ist zu lang (os error 36)" },
        ErrnoCase { "not_empty", ENOTEMPTY, "Der Ordner ist nicht leer (os error 39)" },
        ErrnoCase { "bad_sequence", EILSEQ, "Ungültige Zeichenfolge (os error 84)" },
        ErrnoCase {
            "reset", ECONNRESET, "Die Verbindung wurde von der Gegenseite zurückgesetzt (os error 104)" },
        ErrnoCase { "timed_out", ETIMEDOUT, "Zeitüberschreitung der Verbindung (os error 110)" },
        ErrnoCase { "refused", ECONNREFUSED, "Verbindung abgelehnt (os error 111)" },
        ErrnoCase { "host_unreachable", EHOSTUNREACH, "Der Rechner ist nicht erreichbar (os error 113)" },
        ErrnoCase { "unknown", 4242, "Unbekannter Systemfehler (os error 4242)" }),
    [](auto const& info) { return std::string(info.param.label); });

struct PathCase {
    char const* label;
    std::string path;
    // Second path of an operation such as a rename; empty in rows that involve one path.
    std::string other_path;
    int error_number;
    char const* text;
};
class PathErrnoText : public testing::TestWithParam<PathCase> { };

// A too long name of a path whose names are all short is the whole path being too long.
TEST_P(PathErrnoText, NamesWhatIsTooLong)
{
    EXPECT_EQ(path_errno_text({ GetParam().path, GetParam().other_path }, GetParam().error_number),
        GetParam().text);
}

// Builds a path of exactly size bytes out of short names: nine-byte pieces while they fit, then up
// to eight x that lengthen the last name. For 4091, 454 pieces give 4086 bytes and five x follow.
std::string folder_of_bytes(std::size_t size)
{
    std::string path;
    while (path.size() + 9 <= size)
        path += "/abcdefgh";
    return path + std::string(size - path.size(), 'x');
}

// Linux allows 255 bytes for a name and 4096 for a path. The first row has 4091 + 8 = 4099 bytes
// with short names, so the path is to blame; a name of 256 bytes is too long itself, one of 255 is
// not. The last row's error is not about length, so its long path does not change the text.
INSTANTIATE_TEST_SUITE_P(All, PathErrnoText,
    testing::Values(PathCase { "long_path_short_names", folder_of_bytes(4091) + "/bericht", "", ENAMETOOLONG,
                        "Der Pfad ist zu lang (os error 36)" },
        PathCase { "short_names_beside_a_long_partner", "/tmp/bericht", folder_of_bytes(4100), ENAMETOOLONG,
            "Der Pfad ist zu lang (os error 36)" },
        PathCase { "one_long_name", "/tmp/" + std::string(256, 'n'), "", ENAMETOOLONG,
            "Der Dateiname ist zu lang (os error 36)" },
        PathCase { "long_name_in_the_middle", "/tmp/" + std::string(300, 'n') + "/x", "", ENAMETOOLONG,
            "Der Dateiname ist zu lang (os error 36)" },
        PathCase { "long_name_in_the_rename_target", "/tmp/a", "/tmp/" + std::string(256, 'n'), ENAMETOOLONG,
            "Der Dateiname ist zu lang (os error 36)" },
        PathCase { "longest_name_that_fits", "/tmp/" + std::string(255, 'n'), "", ENAMETOOLONG,
            "Der Pfad ist zu lang (os error 36)" },
        PathCase { "other_error", folder_of_bytes(4091), "", ENOTDIR, "Kein Ordner (os error 20)" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
