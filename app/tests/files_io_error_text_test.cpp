#include "files/files.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using row_label::PrintTo;

struct ErrorCase {
    char const* label;
    int error_number;
    std::string_view path;
    std::string_view text;
};
class IoErrorText : public testing::TestWithParam<ErrorCase> { };

TEST_P(IoErrorText, NamesThePathAsGiven)
{
    EXPECT_EQ(io_error_text(GetParam().path, GetParam().error_number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, IoErrorText,
    testing::Values(ErrorCase { "missing", ENOENT, "a/b", "Nicht gefunden: a/b" },
        ErrorCase { "denied", EACCES, "/root/x", "Zugriff verweigert: /root/x" },
        ErrorCase { "not_permitted", EPERM, "/x", "Zugriff verweigert: /x" },
        ErrorCase { "other", ENOTDIR, "/etc/passwd/x", "/etc/passwd/x: Kein Ordner" },
        ErrorCase { "too_long", ENAMETOOLONG, "/n", "/n: Der Dateiname ist zu lang" },
        ErrorCase { "not_utf8_path", ENOENT, "caf\xe9", "Nicht gefunden: caf\uFFFD" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
