/*
 * Checks the German message made from a path and an errno value. Missing files and denied access
 * have wordings of their own; other errors put the path first and the system's number last.
 */
#include "files/files.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using row_label::PrintTo;

struct ErrorCase {
    char const* label;
    int error_number;
    std::string path;
    std::string text;
};
class IoErrorText : public testing::TestWithParam<ErrorCase> { };

TEST_P(IoErrorText, NamesThePathAsGiven)
{
    EXPECT_EQ(io_error_text(GetParam().path, GetParam().error_number), GetParam().text);
}

// The last component has 256 bytes, one more than the 255 Linux file systems usually allow. This
// is how the same ENAMETOOLONG is put down to the name here and to the whole path for "/n".
std::string const long_name = "/tmp/" + std::string(256, 'n');

INSTANTIATE_TEST_SUITE_P(All, IoErrorText,
    testing::Values(ErrorCase { "missing", ENOENT, "a/b", "Nicht gefunden: a/b" },
        ErrorCase { "denied", EACCES, "/root/x", "Zugriff verweigert: /root/x" },
        ErrorCase { "not_permitted", EPERM, "/x", "Zugriff verweigert: /x" },
        ErrorCase { "other", ENOTDIR, "/etc/passwd/x", "/etc/passwd/x: Kein Ordner (os error 20)" },
        ErrorCase { "too_long_path", ENAMETOOLONG, "/n", "/n: Der Pfad ist zu lang (os error 36)" },
        ErrorCase { "too_long_name", ENAMETOOLONG, long_name,
            long_name + ": Der Dateiname ist zu lang (os error 36)" },
        ErrorCase { "not_utf8_path", ENOENT, "caf\xe9", "Nicht gefunden: caf\uFFFD" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
