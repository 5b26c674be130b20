/*
 * Checks the SFTP rules that can be tested without a server: error texts, name numbering, name
 * checks, mode and path text, progress events and the reading of transfer arguments. The pure
 * functions are driven mostly by tables, where a row struct feeds one parameterised test and its
 * label becomes the test's name. The TransferProgress tests go through the command fixture
 * instead: a reporter's events are read back from the host, and dispatched commands are judged by
 * their reply text.
 */
#include "command_test_support.h"
#include "sftp/sftp_remote_ops.h"
#include "sftp/sftp_session.h"
#include "sftp/sftp_wire.h"
#include "sftp/transfer_plan.h"
#include "sftp/transfer_records.h"
#include "sftp/transfer_target.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;

std::string message_of(CommandError const& error)
{
    return command_error_text(error);
}

struct RuleCase {
    char const* label;
    SftpError error;
    // Goes into the parentheses after the text; when it is empty and the server has no words worth
    // quoting, the parentheses go too.
    char const* subject;
    char const* message;
};
class SftpErrorRule : public testing::TestWithParam<RuleCase> { };

// The subject and the server's own words share one pair of parentheses: a denial on "/x" with the
// words "quota" ends in "(/x; Meldung des Servers: „quota“)". "PERMISSION DENIED" is dropped as a
// mere status name, so that comparison ignores case. Faults and refusals bring a finished text:
// the timeout row passes "/t", which must not appear.
TEST_P(SftpErrorRule, GermanTextsWithTheCommandsSubject)
{
    EXPECT_EQ(message_of(sftp_error_text(GetParam().error, GetParam().subject)), GetParam().message);
}

// OpenSSH's server sends the status's own name as its message, which says nothing more; another
// server's words are quoted as its own.
INSTANTIATE_TEST_SUITE_P(All, SftpErrorRule,
    testing::Values(RuleCase { "missing", sftp_status_error(sftp::FX_NO_SUCH_FILE, "No such file"), "/srv/a",
                        "Datei oder Ordner nicht gefunden (/srv/a)" },
        RuleCase { "denied_in_capitals", sftp_status_error(sftp::FX_PERMISSION_DENIED, "PERMISSION DENIED"),
            "/x", "Zugriff verweigert (/x)" },
        RuleCase { "denied_with_words", sftp_status_error(sftp::FX_PERMISSION_DENIED, "quota"), "/x",
            "Zugriff verweigert (/x; Meldung des Servers: „quota“)" },
        RuleCase { "failure", sftp_status_error(sftp::FX_FAILURE, "Failure"), "/a → /b",
            "SFTP-Fehler: Der Server hat den Vorgang abgelehnt (/a → /b)" },
        RuleCase { "bad_message", sftp_status_error(5, "Bad message"), "/n",
            "SFTP-Fehler: Der Server hat die Anfrage als fehlerhaft abgewiesen (/n)" },
        RuleCase { "unsupported", sftp_status_error(8, ""), "",
            "SFTP-Fehler: Der Server unterstützt diesen Vorgang nicht" },
        RuleCase { "unknown_code", sftp_status_error(77, "odd"), "/u",
            "SFTP-Fehler: Unbekannter Fehler des Servers, Code 77 (/u; Meldung des Servers: „odd“)" },
        RuleCase { "no_subject", sftp_status_error(sftp::FX_NO_SUCH_FILE, "No such file"), "",
            "Datei oder Ordner nicht gefunden" },
        RuleCase { "timeout", sftp_fault(SftpFault::Timeout), "/t",
            "SFTP-Fehler: Der Server hat nicht rechtzeitig geantwortet." },
        RuleCase { "channel_ended", sftp_fault(SftpFault::ChannelEnded), "",
            "SFTP-Fehler: Der SFTP-Kanal wurde beendet." },
        RuleCase { "limit", sftp_refusal("Der Ordner /x hat zu viele Einträge."), "/x",
            "Der Ordner /x hat zu viele Einträge." }),
    [](auto const& info) { return std::string(info.param.label); });

struct NameCase {
    char const* label;
    std::string_view path;
    char const* numbered;
};
class RenameTarget : public testing::TestWithParam<NameCase> { };

TEST_P(RenameTarget, NumbersBeforeTheLastExtension)
{
    EXPECT_EQ(numbered_name(GetParam().path, "3"), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(All, RenameTarget,
    testing::Values(NameCase { "plain", "/r/report.txt", "/r/report (3).txt" },
        NameCase { "dotfile", "/home/.bashrc", "/home/.bashrc (3)" },
        NameCase { "double", "a/b.tar.gz", "a/b.tar (3).gz" },
        NameCase { "dotted_folder", "a.d/file", "a.d/file (3)" },
        NameCase { "backslash_is_a_name", "x\\y.z", "x\\y (3).z" }, NameCase { "bare", "name", "name (3)" }),
    [](auto const& info) { return std::string(info.param.label); });

struct ComponentCase {
    char const* label;
    // A view, so that the "nul" row can give its length of 3; read as a C string it would end at
    // the NUL and test the valid name "a".
    std::string_view name;
    bool ok;
};
class PeerName : public testing::TestWithParam<ComponentCase> { };

TEST_P(PeerName, IsOneComponent)
{
    EXPECT_EQ(sftp::is_one_component(GetParam().name), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(All, PeerName,
    testing::Values(ComponentCase { "plain", "a.txt", true }, ComponentCase { "empty", "", false },
        ComponentCase { "dot", ".", false }, ComponentCase { "dotdot", "..", false },
        ComponentCase { "slash", "a/b", false }, ComponentCase { "nul", { "a\0b", 3 }, false },
        ComponentCase { "backslash", "a\\b", true }, ComponentCase { "dots", "...", true }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(SftpModeText, TypeLetterAndNinePermissionBits)
{
    EXPECT_EQ(mode_text(040755, false, true), "drwxr-xr-x");
    EXPECT_EQ(mode_text(0100644, false, false), "-rw-r--r--");
    // Both flags are set here, and the first one wins: the letter is l, not d.
    EXPECT_EQ(mode_text(0120777, true, true), "lrwxrwxrwx");
    // The mode also has the set-user-ID bit (04000), which is left out: the owner's part stays
    // rwx, where ls would print rws.
    EXPECT_EQ(mode_text(0104755, false, false), "-rwxr-xr-x");
    EXPECT_EQ(sanitized_local_name("a:b?.txt"), "a_b_.txt");
    EXPECT_EQ(sftp::remote_join("", "a"), "/a");
    EXPECT_EQ(sftp::remote_join("/srv/", "a"), "/srv/a");
    EXPECT_EQ(sftp::remote_join(".", "a"), "./a");
}

class TransferProgress : public CommandFixture { };

TEST_F(TransferProgress, ThrottlesUnforcedUpdatesTo120Milliseconds)
{
    TransferReporter reporter(*app_, "t", "s");
    auto const start = TransferReporter::Clock::now();
    reporter.emit_transfer_progress("preparing", std::nullopt, std::nullopt, Throttle::No, start);
    reporter.bytes = 7;
    // One nanosecond short of the bound. The message would show up in a payload if this update
    // went out.
    reporter.emit_transfer_progress("running", "f", "dropped", Throttle::Yes, start + 119'999'999ns);
    // A time before the last event must count as too early and not wrap round to a huge distance.
    reporter.emit_transfer_progress("running", "f", std::nullopt, Throttle::Yes, start - 1ms);
    // Exactly 120 ms after the first event is enough. It also shows that the update dropped just
    // before did not restart the interval.
    reporter.emit_transfer_progress("running", "f", std::nullopt, Throttle::Yes, start + 120ms);
    reporter.files_done = 1;
    // Only 1 ms after the last event, but unforced updates alone are throttled, so a final state
    // is not lost.
    reporter.emit_transfer_progress("done", std::nullopt, std::nullopt, Throttle::No, start + 121ms);
    auto const events = host.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "sftp://transfer");
    // Payloads are compared as whole text, so the order of the fields counts, and an absent file
    // or message must be written as null. The bytes are still 0 because the counter was set after
    // this event.
    EXPECT_EQ(events[0].payload,
        R"({"transferId":"t","sessionId":"s","state":"preparing","file":null,"bytes":0,"total":0,"filesDone":0,"filesTotal":0,"message":null})");
    EXPECT_EQ(events[1].payload,
        R"({"transferId":"t","sessionId":"s","state":"running","file":"f","bytes":7,"total":0,"filesDone":0,"filesTotal":0,"message":null})");
    EXPECT_EQ(events[2].payload,
        R"({"transferId":"t","sessionId":"s","state":"done","file":null,"bytes":7,"total":0,"filesDone":1,"filesTotal":0,"message":null})");
}

// The first three requests fail while their arguments are read, each naming the offending variant
// or field; variants are case-sensitive. No session "s" exists, so a request that gets past the
// reading ends with the error about the session.
TEST_F(TransferProgress, TransferArgumentsAreReadStrictly)
{
    auto const replies = dispatch("sftp_transfer",
        R"({"sessionId":"s","transferId":"t","direction":"Upload","items":[],"conflict":"skip"})");
    EXPECT_NE(wait(replies).text.find("unknown variant `Upload`"), std::string::npos) << wait(replies).text;
    auto const policy = dispatch("sftp_transfer",
        R"({"sessionId":"s","transferId":"t","direction":"upload","items":[],"conflict":"replace"})");
    EXPECT_NE(wait(policy).text.find("unknown variant `replace`"), std::string::npos);
    auto const repeated = dispatch("sftp_transfer",
        R"({"sessionId":"s","transferId":"t","direction":"upload","items":[{"src":"a","src":"b","dstDir":"d","name":"n","isDir":false}],"conflict":"skip"})");
    EXPECT_NE(wait(repeated).text.find("duplicate field `src`"), std::string::npos) << wait(repeated).text;
    // An item may also be an array of its values in the order src, dstDir, name, isDir. The
    // session error below is the proof that it was accepted.
    auto const as_array = dispatch("sftp_transfer",
        R"({"sessionId":"s","transferId":"t","direction":"upload","items":[["a","d","n",false]],"conflict":"skip"})");
    EXPECT_EQ(wait(as_array).text, "\"Die SFTP-Sitzung ist nicht mehr verbunden.\"");
}

} // namespace
