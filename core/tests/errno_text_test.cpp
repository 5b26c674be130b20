#include "error/errno_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using row_label::PrintTo;

struct ErrnoCase {
    char const* label;
    int error_number;
    char const* text;
};
class ErrnoText : public testing::TestWithParam<ErrnoCase> { };

TEST_P(ErrnoText, IsTheGermanMeaning)
{
    EXPECT_EQ(errno_text(GetParam().error_number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, ErrnoText,
    testing::Values(ErrnoCase { "missing", ENOENT, "Datei oder Ordner nicht gefunden" },
        ErrnoCase { "a_folder", EISDIR, "Ist ein Ordner" },
        ErrnoCase { "invalid", EINVAL, "Ungültiges Argument" },
        ErrnoCase { "too_long", ENAMETOOLONG, "Der Dateiname ist zu lang" },
        ErrnoCase { "not_permitted", EPERM, "Vorgang nicht erlaubt" },
        ErrnoCase { "no_room", ENOSPC, "Kein Speicherplatz mehr auf dem Gerät" },
        ErrnoCase { "unknown", 4242, "Unbekannter Systemfehler Nummer 4242" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
