#include "ssh/jump_refusal.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using row_label::PrintTo;

struct RefusalCase {
    char const* label;
    char const* libssh_error;
    std::optional<std::string> reason;
};
class JumpRefusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(JumpRefusal, ReadsInGerman)
{
    EXPECT_EQ(jump_refusal_reason(GetParam().libssh_error), GetParam().reason);
}

// OpenSSH's server sends its resolver's and its system's words; another server's own words are quoted
// after the meaning of the code.
INSTANTIATE_TEST_SUITE_P(All, JumpRefusal,
    testing::Values(RefusalCase { "unknown_name",
                        "Channel opening failure: channel 43 error (2) Name or service not known",
                        "Der Rechnername ist nicht bekannt" },
        RefusalCase { "refused", "Channel opening failure: channel 7 error (2) Connection refused",
            "Verbindung abgelehnt (os error 111)" },
        RefusalCase { "no_route", "Channel opening failure: channel 7 error (2) No route to host",
            "Der Rechner ist nicht erreichbar (os error 113)" },
        RefusalCase { "prohibited",
            "Channel opening failure: channel 1 error (1) administratively prohibited: open failed",
            "Der Jump-Host lässt keine Weiterleitung zu (Meldung des Servers: „administratively prohibited: "
            "open "
            "failed“)" },
        RefusalCase { "code_alone", "Channel opening failure: channel 1 error (4) ",
            "Dem Jump-Host fehlen die Mittel für die Weiterleitung" },
        RefusalCase { "unknown_code", "Channel opening failure: channel 1 error (9) nein",
            "Der Jump-Host hat die Weiterleitung abgelehnt (Code 9) (Meldung des Servers: „nein“)" },
        RefusalCase { "not_a_refusal", "Socket error: disconnected", std::nullopt },
        RefusalCase { "no_code", "Channel opening failure: channel 1 error (x) nein", std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
