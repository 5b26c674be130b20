/*
 * Runs resolver status codes through resolver_error_text and compares the German text that comes
 * back, one table row per test.
 */
#include "net/resolver_error_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

namespace {

using row_label::PrintTo;

struct ResolverCase {
    char const* label;
    int status;
    // Matters with EAI_SYSTEM, where the cause of the failure is in errno; the other rows pass 0.
    int error_number;
    char const* text;
};
class ResolverErrorText : public testing::TestWithParam<ResolverCase> { };

// Never the resolver's English ("Name or service not known"); a system error keeps its number.
TEST_P(ResolverErrorText, IsGerman)
{
    EXPECT_EQ(resolver_error_text(GetParam().status, GetParam().error_number), GetParam().text);
}

// The numbers in the texts are Linux values: EMFILE is 24 and EAI_BADFLAGS is -1 in glibc, hence
// "Code -1" in the last row.
INSTANTIATE_TEST_SUITE_P(All, ResolverErrorText,
    testing::Values(ResolverCase { "unknown_name", EAI_NONAME, 0, "Der Rechnername ist nicht bekannt" },
        ResolverCase { "no_address", EAI_NODATA, 0, "Zum Rechnernamen ist keine Adresse eingetragen" },
        ResolverCase { "try_again", EAI_AGAIN, 0, "Die Namensauflösung ist vorübergehend gescheitert" },
        ResolverCase { "system", EAI_SYSTEM, EMFILE, "Zu viele offene Dateien (os error 24)" },
        ResolverCase { "other", EAI_BADFLAGS, 0, "Die Namensauflösung ist gescheitert (Code -1)" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
