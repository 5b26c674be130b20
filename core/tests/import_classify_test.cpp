/*
 * Exercises the import steps that work on Royal objects: finding an object's kind, lower-casing
 * text, dropping trashed objects, building the preview, and reading port, credential mode and
 * settings. Most tests build their objects in memory through object(), while the fixture preview
 * test parses a whole document first. The table-driven suites share one shape: a case struct holds
 * a row, an empty fixture class binds that row type to a suite, a TEST_P body checks a single row,
 * and the instantiation lists the rows. No test leaves state behind for another, so they can run
 * in any order.
 */
#include "import/royal_import.h"

#include "fixtures/row_label.h"
#include "fixtures/royal_fixture.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

using Props = RoyalProperties;

// The name is the object's type name, such as "RoyalFolder"; a display name goes in as the "Name"
// property. Leaving out the properties gives an object on which every lookup misses.
RoyalObject object(std::string name, Props properties = {})
{
    return { std::move(name), std::move(properties) };
}

struct KindCase {
    // Becomes the last part of the test name through the lambda in the instantiation. GoogleTest
    // therefore needs it unique within the table and made of ASCII letters, digits and underscores
    // only.
    char const* label;
    RoyalObject object;
    RoyalKind kind;
};

class RoyalClassify : public testing::TestWithParam<KindCase> { };

TEST_P(RoyalClassify, GivesTheKind)
{
    // Comparing as int makes a failed row print two plain numbers, which can be matched against
    // the Protocol values.
    EXPECT_EQ(static_cast<int>(classify_royal_object(GetParam().object)), static_cast<int>(GetParam().kind));
}

// A supported connection has no kind of its own: its kind is the Protocol value cast to RoyalKind.
// Folder, Document, Unsupported and the other named kinds must stay clear of the Protocol values,
// or these rows could not tell them apart.
constexpr auto ssh = static_cast<RoyalKind>(Protocol::Ssh);
constexpr auto sftp = static_cast<RoyalKind>(Protocol::Sftp);
constexpr auto telnet = static_cast<RoyalKind>(Protocol::Telnet);
constexpr auto serial = static_cast<RoyalKind>(Protocol::Serial);

// Type names match with their case, so "royalfolder" is Other, while the type texts ignore case.
// An unknown name ending in "Connection" is Unsupported, even when it is nothing but that word. A
// terminal falls back to ssh, and "Serial over Telnet" gives telnet because telnet is looked for
// first. The serial flag is trimmed and must read true; "yes" does not count. For file transfers,
// Protocol "1" gives Unsupported although the type text says SFTP, and a transfer without any type
// is sftp.
INSTANTIATE_TEST_SUITE_P(All, RoyalClassify,
    testing::Values(KindCase { "folder", object("RoyalFolder"), RoyalKind::Folder },
        KindCase { "document", object("RoyalDocument"), RoyalKind::Document },
        KindCase { "credential", object("RoyalCredential"), RoyalKind::Credential },
        KindCase { "rdp", object("RoyalRDSConnection"), static_cast<RoyalKind>(Protocol::Rdp) },
        KindCase { "vnc", object("RoyalVNCConnection"), static_cast<RoyalKind>(Protocol::Vnc) },
        KindCase { "web", object("RoyalWebConnection"), static_cast<RoyalKind>(Protocol::Web) },
        KindCase { "ssh_plain", object("RoyalSSHConnection"), ssh },
        KindCase { "terminal_telnet",
            object("RoyalTerminalConnection", { { "TerminalConnectionType", "Telnet" } }), telnet },
        // The type texts join with a blank, so words cannot run together across two properties.
        KindCase { "types_join",
            object("RoyalSSHConnection", { { "ConnectionType", "tel" }, { "ConnectionTypeName", "net" } }),
            ssh },
        KindCase {
            "serial_word", object("RoyalSSHConnection", { { "ConnectionTypeName", "SERIAL" } }), serial },
        KindCase { "telnet_before_serial",
            object("RoyalTerminalConnection", { { "ConnectionType", "Serial over Telnet" } }), telnet },
        KindCase { "serial_flag",
            object("RoyalTerminalConnection", { { "IsSerialPortConnection", " TRUE " } }), serial },
        KindCase { "serial_flag_yes",
            object("RoyalTerminalConnection", { { "IsSerialPortConnection", "yes" } }), ssh },
        KindCase { "transfer_untyped", object("RoyalFileTransferConnection"), sftp },
        KindCase { "transfer_scp",
            object("RoyalFileTransferConnection", { { "FileTransferConnectionType", "SCP" } }), sftp },
        KindCase {
            "transfer_sftp", object("RoyalFileTransferConnection", { { "ConnectionType", "sFtp" } }), sftp },
        KindCase { "transfer_ftp",
            object("RoyalFileTransferConnection", { { "FileTransferConnectionType", "FTP" } }),
            RoyalKind::Unsupported },
        KindCase { "transfer_ftps", object("RoyalFileTransferConnection", { { "ConnectionType", "FTPS" } }),
            RoyalKind::Unsupported },
        KindCase { "transfer_protocol_1",
            object("RoyalFileTransferConnection", { { "Protocol", "1" }, { "ConnectionType", "SFTP" } }),
            RoyalKind::Unsupported },
        KindCase {
            "transfer_protocol_2", object("RoyalFileTransferConnection", { { "Protocol", "2" } }), sftp },
        KindCase { "unknown_connection", object("RoyalTeamViewerConnection"), RoyalKind::Unsupported },
        KindCase { "ten_bytes_exactly", object("Connection"), RoyalKind::Unsupported },
        KindCase { "no_connection", object("RoyalNote"), RoyalKind::Other },
        KindCase { "other_case", object("royalfolder"), RoyalKind::Other },
        KindCase { "trash", object("RoyalTrash", { { "ID", "t" } }), RoyalKind::Other }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(RoyalLower, IsFullUnicodeLowerCase)
{
    // The umlaut lies outside ASCII, so lower-casing only the bytes A to Z would leave it
    // unchanged.
    EXPECT_EQ(unicode_lower("ÄDMIN-CRED"), "ädmin-cred");
    // Sigma depends on its place in the word: the last one becomes ς, the others σ. A mapping that
    // looks at one character at a time cannot give this result.
    EXPECT_EQ(unicode_lower("TELNET ÜBER ΣΊΣΥΦΟΣ"), "telnet über σίσυφος");
    EXPECT_EQ(unicode_lower("İ"), "i\u0307"); // grows from two bytes to three
    EXPECT_EQ(unicode_lower("Plain"), "plain");
}

TEST(RoyalTrash, DropsTheTrashAndEverythingBelowIt)
{
    // The folder "a" stands before the trash it belongs to, so the trash IDs must be gathered from
    // the whole list before anything is dropped. Object "c" goes by way of b, a and t1. The ID "
    // t1 " matches the parent "t1" only once its blanks are trimmed. Object "e" stays because its
    // parent "gone" is not in the list.
    std::vector<RoyalObject> objects {
        object("RoyalTrash", { { "Name", "ohne ID" } }),
        object("RoyalFolder", { { "ID", "a" }, { "ParentID", "t1" } }),
        object("RoyalFolder", { { "ID", "b" }, { "ParentID", "a" } }),
        object("RoyalSSHConnection", { { "ID", "c" }, { "ParentID", "b" } }),
        object("RoyalTrash", { { "ID", " t1 " } }),
        object("RoyalTrash", { { "ID", "t2" } }),
        object("RoyalSSHConnection", { { "ID", "d" }, { "ParentID", "t2" } }),
        object("RoyalSSHConnection", { { "ID", "t1" }, { "ParentID", "x" } }),
        object("RoyalSSHConnection", { { "ID", "e" }, { "ParentID", "gone" } }),
    };
    auto const kept = drop_trashed_objects(objects);
    std::vector<std::string> ids;
    // Falls back to the type name, so a trash without an ID that was wrongly kept would show up in
    // the list as "RoyalTrash".
    for (auto const& o : kept)
        ids.emplace_back(o.properties.find("ID").value_or(o.name));
    // Every trash goes, one without an ID too; a later object that reuses a trash's ID stays.
    EXPECT_EQ(ids, (std::vector<std::string> { "t1", "e" }));
}

TEST(RoyalTrash, WithoutAnIdentifiedTrashKeepsEverything)
{
    // With no trash ID nothing can lie below a trash, and the list comes back whole. Even the
    // trash itself stays here, unlike the one without an ID in the test above, which goes because
    // other trashes have IDs.
    std::vector<RoyalObject> objects { object("RoyalTrash"), object("RoyalFolder", { { "ParentID", "x" } }) };
    EXPECT_EQ(drop_trashed_objects(objects), objects);
}

TEST(RoyalTrash, FollowsSixtyFourParentsAtMost)
{
    // Builds the trash f0 and the folders f1 to f(depth), each the child of the one before, so
    // folder fn reaches the trash after exactly n parent steps.
    auto chain = [](std::size_t depth) {
        std::vector<RoyalObject> objects { object("RoyalTrash", { { "ID", "f0" } }) };
        for (std::size_t i = 1; i <= depth; ++i)
            objects.push_back(object("RoyalFolder",
                { { "ID", "f" + std::to_string(i) }, { "ParentID", "f" + std::to_string(i - 1) } }));
        return drop_trashed_objects(objects);
    };
    EXPECT_TRUE(chain(64).empty());
    // With 65 folders, f1 to f64 reach f0 within 64 steps and go. Only f65 would need a 65th step,
    // so it is kept. A bounded walk also ends when parents form a cycle.
    auto const deeper = chain(65);
    ASSERT_EQ(deeper.size(), 1u);
    EXPECT_EQ(deeper[0].properties.find("ID"), "f65");
}

TEST(RoyalPreview, SummarisesTheFixture)
{
    auto const objects = parse_royal_objects(royal_fixture::document);
    // An assertion rather than an expectation, because the next step dereferences the result.
    ASSERT_TRUE(objects);
    auto const preview = summarize_royal_import(*objects);
    std::string json;
    ASSERT_TRUE(serialize_import_preview(json, preview));
    // Compared as exact text, so the order of the members and the compact form are part of the
    // contract.
    EXPECT_EQ(json,
        R"({"documentName":"Kunde Nord","folders":5,"credentials":3,)"
        R"("connections":{"ssh":2,"sftp":1,"rdp":1,"vnc":1,"telnet":1,"serial":1,"web":1},)"
        R"("unsupported":["FileTransferConnection: 1","TeamViewerConnection: 1"],"passwordsMissing":3})");
}

TEST(RoyalPreview, NamesCountsAndPasswords)
{
    EXPECT_EQ(summarize_royal_import({}).document_name, "Royal TS Import");
    std::string json;
    ASSERT_TRUE(serialize_import_preview(json, summarize_royal_import({})));
    // Protocols with a count of zero are left out, which makes "connections" an empty object,
    // while "unsupported" is still written as an empty list.
    EXPECT_EQ(json,
        R"({"documentName":"Royal TS Import","folders":0,"credentials":0,"connections":{},"unsupported":[],"passwordsMissing":0})");

    auto const preview = summarize_royal_import({
        object("RoyalDocument", { { "Name", " \t" } }),
        object("RoyalDocument", { { "Name", "Zweites" } }),
        object("RoyalSSHConnection", { { "Password", "a" }, { "CredentialPassword", "b" } }),
        object("RoyalCredential", { { "CredentialPassword", "b" } }),
        object("RoyalCredential", { { "Password", "  " } }),
        object("RoyalRoyalXConnection", { { "Password", "a" } }),
        object("RoyalRoyalXConnection"),
        object("RoyalAConnection"),
        object("RoyalNote"),
    });
    // The first document decides: its blank name gives the placeholder, not the second document's
    // "Zweites" and not the default used when there is no document.
    EXPECT_EQ(preview.document_name, "(ohne Namen)");
    // The objects hold five password properties between them, yet the count is 2, so it is not a
    // plain tally of properties.
    EXPECT_EQ(preview.passwords_missing, 2u);
    // Sorted by name, not by first appearance: XConnection comes first in the input. The "Royal"
    // prefix is removed repeatedly, so "RoyalRoyalXConnection" becomes "XConnection". RoyalNote is
    // of kind Other and is not listed.
    EXPECT_EQ(preview.unsupported, (std::vector<std::string> { "AConnection: 1", "XConnection: 2" }));
}

struct PortCase {
    char const* label;
    Protocol protocol;
    Props properties;
    // Empty both for the protocol's default port and for text that is no valid port; the caller
    // cannot tell the two apart.
    std::optional<std::uint16_t> port;
};

class RoyalPort : public testing::TestWithParam<PortCase> { };

TEST_P(RoyalPort, IsStoredUnlessDefaultOrInvalid)
{
    // The type name "X" names no connection, which shows that the protocol comes from the argument
    // and not from the object.
    EXPECT_EQ(royal_port(object("X", GetParam().properties), GetParam().protocol), GetParam().port);
}

// Blanks around the number and one leading plus are accepted, so " +80 " gives 80, and leading
// zeros do not count against the length. The range is 1 to 65535, which rules out "0" and "65536".
// What counts as a default depends on the protocol: 23 is dropped for Telnet but kept for Serial.
INSTANTIATE_TEST_SUITE_P(All, RoyalPort,
    testing::Values(PortCase { "ssh_2222", Protocol::Ssh, { { "Port", "2222" } }, 2222 },
        PortCase { "ssh_default", Protocol::Ssh, { { "Port", "22" } }, std::nullopt },
        PortCase { "sftp_default", Protocol::Sftp, { { "Port", "22" } }, std::nullopt },
        PortCase { "rdp_default", Protocol::Rdp, { { "Port", "3389" } }, std::nullopt },
        PortCase { "vnc_default", Protocol::Vnc, { { "Port", "5900" } }, std::nullopt },
        PortCase { "telnet_default", Protocol::Telnet, { { "Port", "23" } }, std::nullopt },
        PortCase { "plus", Protocol::Ssh, { { "Port", " +80 " } }, 80 },
        PortCase { "trailing_letter", Protocol::Ssh, { { "Port", "80x" } }, std::nullopt },
        PortCase { "negative", Protocol::Ssh, { { "Port", "-1" } }, std::nullopt },
        PortCase { "too_big", Protocol::Ssh, { { "Port", "65536" } }, std::nullopt },
        PortCase { "leading_zeros", Protocol::Ssh, { { "Port", "000080" } }, 80 },
        PortCase { "zero", Protocol::Web, { { "Port", "0" } }, std::nullopt },
        PortCase { "lone_plus", Protocol::Web, { { "Port", "+" } }, std::nullopt },
        PortCase { "web_443", Protocol::Web, { { "Port", "443" } }, 443 },
        PortCase { "serial_23", Protocol::Serial, { { "Port", "23" } }, 23 },
        PortCase { "rdp_port", Protocol::Rdp, { { "RDPPort", "3390" } }, 3390 },
        // RDPPort is read only when Port is absent, not when Port is invalid.
        PortCase { "port_first", Protocol::Rdp, { { "Port", "x" }, { "RDPPort", "3390" } }, std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

struct ModeCase {
    char const* label;
    Props properties;
    int mode;
};

class RoyalCredentialMode : public testing::TestWithParam<ModeCase> { };

TEST_P(RoyalCredentialMode, FollowsTheProperties)
{
    EXPECT_EQ(credential_mode(object("X", GetParam().properties)), GetParam().mode);
}

// A valid written CredentialMode wins over everything else. "5" and "03" are not valid and count
// as absent, so the other properties decide: an ID gives 3, else a name gives 4, else a
// CredentialUsername gives 2, else the mode is 1. Thus "five_is_not_a_mode" ends at 2 through its
// user name, and "two_digits" at 1 because nothing else is set.
INSTANTIATE_TEST_SUITE_P(All, RoyalCredentialMode,
    testing::Values(ModeCase { "none", {}, 1 },
        ModeCase { "written", { { "CredentialMode", "0" }, { "CredentialId", "a" } }, 0 },
        ModeCase { "written_4", { { "CredentialMode", " 4 " } }, 4 },
        ModeCase { "five_is_not_a_mode", { { "CredentialMode", "5" }, { "CredentialUsername", "u" } }, 2 },
        ModeCase { "two_digits", { { "CredentialMode", "03" } }, 1 },
        ModeCase { "by_id", { { "CredentialID", "a" }, { "CredentialName", "n" } }, 3 },
        ModeCase { "by_name", { { "CredentialName", "n" }, { "CredentialUsername", "u" } }, 4 },
        ModeCase { "user_name", { { "CredentialUsername", "u" }, { "UserName", "v" } }, 2 },
        ModeCase { "user_name_alone_is_not_a_mode", { { "UserName", "v" } }, 1 }),
    [](auto const& info) { return std::string(info.param.label); });

struct SettingsCase {
    char const* label;
    Protocol protocol;
    Props properties;
    std::string json;
};

class RoyalSettings : public testing::TestWithParam<SettingsCase> { };

TEST_P(RoyalSettings, TakesThePresentSources)
{
    // Starts as an empty object because a default-constructed json value is null and would dump as
    // "null" instead of "{}" when there are no settings.
    nlohmann::json written = nlohmann::json::object();
    for (auto const& [key, value] : royal_settings(object("X", GetParam().properties), GetParam().protocol))
        written[key] = value;
    // This json type keeps its keys sorted, so the expected texts list them alphabetically,
    // whatever order royal_settings returns.
    EXPECT_EQ(written.dump(), GetParam().json);
}

// A flag that is present but does not read true is written as false, as RedirectDrives "1" shows;
// an absent flag writes nothing. The resolution needs both sides, and a width of "0" drops it, but
// otherwise the texts are joined unchecked: "auto" and "00" give "autox00". Usage method "0" drops
// the gateway, while a missing method keeps it. CredentialDomain is taken before Domain. Sources
// that belong to another protocol are ignored, so the ssh row stays empty.
INSTANTIATE_TEST_SUITE_P(All, RoyalSettings,
    testing::Values(
        SettingsCase { "rdp_all", Protocol::Rdp,
            { { "DesktopWidth", "1920" }, { "DesktopHeight", "1080" }, { "SmartReconnect", "false" },
                { "SmartSizing", "true" }, { "ConsoleSession", "True" }, { "AdminMode", "false" },
                { "RedirectClipboard", "TRUE" }, { "RedirectDrives", "1" }, { "RedirectPrinters", "no" },
                { "GatewayHostName", "gw" }, { "GatewayUsageMethod", "2" }, { "Domain", "D" } },
            R"({"adminSession":true,"domain":"D","gatewayHost":"gw","redirectClipboard":true,"redirectDrives":false,"redirectPrinters":false,"resolution":"1920x1080","smartSizing":false})" },
        SettingsCase {
            "rdp_width_zero", Protocol::Rdp, { { "DesktopWidth", "0" }, { "DesktopHeight", "1080" } }, "{}" },
        SettingsCase { "rdp_width_only", Protocol::Rdp, { { "DesktopWidth", "1920" } }, "{}" },
        SettingsCase { "rdp_texts_copied", Protocol::Rdp,
            { { "DesktopWidth", "auto" }, { "DesktopHeight", "00" } }, R"({"resolution":"autox00"})" },
        SettingsCase { "rdp_gateway_off", Protocol::Rdp,
            { { "GatewayHostName", "gw" }, { "GatewayUsageMethod", "0" } }, "{}" },
        SettingsCase { "rdp_gateway_no_method", Protocol::Rdp, { { "GatewayHostName", "gw" } },
            R"({"gatewayHost":"gw"})" },
        SettingsCase { "rdp_domain_first", Protocol::Rdp, { { "CredentialDomain", "A" }, { "Domain", "B" } },
            R"({"domain":"A"})" },
        SettingsCase { "web_ignore", Protocol::Web,
            { { "IgnoreCertificateErrors", "TRUE" }, { "DesktopWidth", "1" } },
            R"({"ignoreCertErrors":true})" },
        SettingsCase { "web_ignore_false", Protocol::Web, { { "IgnoreCertificateErrors", "ja" } },
            R"({"ignoreCertErrors":false})" },
        SettingsCase { "ssh_none", Protocol::Ssh,
            { { "IgnoreCertificateErrors", "TRUE" }, { "DesktopWidth", "1" }, { "DesktopHeight", "1" } },
            "{}" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
