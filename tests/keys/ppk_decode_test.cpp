#include "ssh/ppk_key.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <libssh/libssh.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace {

using row_label::PrintTo;

namespace fs = std::filesystem;

fs::path const fixtures = VANTOREL_PPK_FIXTURES;

std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(std::string const& name)
{
    // Read while the tests are registered, so a missing file shows as a failed decode.
    return read_text(fixtures / (name + ".ppk"));
}

// "type base64" of the key's public half, as an OpenSSH .pub line starts.
std::optional<std::string> public_line(SecretString const& openssh)
{
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(openssh.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
        return std::nullopt;
    std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> owned(key, ssh_key_free);
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        return std::nullopt;
    std::string line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64;
    ssh_string_free_char(base64);
    return line;
}

std::string pub_file_line(std::string const& name)
{
    auto const text = read_text(fixtures / (name + ".pub"));
    auto const second_space = text.find(' ', text.find(' ') + 1);
    return text.substr(0, second_space);
}

enum class Given { Right, Wrong, None };

void PrintTo(Given given, std::ostream* out)
{
    *out << (given == Given::Right ? "right" : given == Given::Wrong ? "wrong" : "none");
}

struct DecodeCase {
    char const* fixture;
    bool encrypted;
};

void PrintTo(DecodeCase const& row, std::ostream* out)
{
    auto name = std::string(row.fixture);
    std::ranges::replace(name, '-', '_');
    *out << name;
}

class PpkFixture : public testing::TestWithParam<std::tuple<DecodeCase, Given>> { };

// Every fixture with the right, a wrong and no passphrase; a key that decodes is the fixture's key.
TEST_P(PpkFixture, DecodesAsItsPassphraseAllows)
{
    auto const [row, given] = GetParam();
    std::string_view const passphrase = given == Given::Right ? "geheim"
        : given == Given::Wrong                               ? "falsch"
                                                              : "";
    auto const decoded = ppk_to_openssh(fixture(row.fixture), passphrase);
    if (row.encrypted && given != Given::Right) {
        ASSERT_FALSE(decoded);
        EXPECT_EQ(
            decoded.error().kind, given == Given::None ? PpkFailure::Encrypted : PpkFailure::WrongPassphrase);
        return;
    }
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(public_line(*decoded), pub_file_line(row.fixture));
    EXPECT_NE(decoded->view().find("-----BEGIN OPENSSH PRIVATE KEY-----\n"), std::string_view::npos);
}

INSTANTIATE_TEST_SUITE_P(All, PpkFixture,
    testing::Combine(
        testing::Values(DecodeCase { "ed25519-v3-argon2id", true }, DecodeCase { "ed25519-v3-plain", false },
            DecodeCase { "ed25519-v2", true }, DecodeCase { "ecdsa256-v3-argon2i", true },
            DecodeCase { "ecdsa384-v2-plain", false }, DecodeCase { "ecdsa521-v3-plain", false },
            DecodeCase { "rsa-v3-argon2d", true }, DecodeCase { "rsa-v2", true },
            DecodeCase { "rsa-v2-plain", false }),
        testing::Values(Given::Right, Given::Wrong, Given::None)),
    [](auto const& info) {
        return testing::PrintToString(std::get<0>(info.param)) + "_"
            + testing::PrintToString(std::get<1>(info.param));
    });

std::string replaced(std::string text, std::string const& pattern, std::string const& with)
{
    return std::regex_replace(text, std::regex(pattern), with);
}

// The last hex digit of the MAC changed.
std::string tampered_mac(std::string text)
{
    auto const at = text.find('\n', text.find("Private-MAC: ")) - 1;
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
}

struct RefusalCase {
    char const* label;
    std::string text;
    char const* passphrase;
    PpkFailure kind;
    char const* message; // for Unreadable and TooCostly
};

class PpkRefusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(PpkRefusal, FailsAsTheTableSays)
{
    auto const& row = GetParam();
    auto const decoded = ppk_to_openssh(row.text, row.passphrase);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, row.kind);
    if (row.message) {
        EXPECT_EQ(decoded.error().text, row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(All, PpkRefusal,
    testing::Values(RefusalCase { "tampered_mac_encrypted", tampered_mac(fixture("ed25519-v3-argon2id")),
                        "geheim", PpkFailure::WrongPassphrase, nullptr },
        RefusalCase { "tampered_mac_plain", tampered_mac(fixture("rsa-v2-plain")), "", PpkFailure::Unreadable,
            "die Prüfsumme der PuTTY-Schlüsseldatei stimmt nicht" },
        RefusalCase { "tampered_mac_plain_v3", tampered_mac(fixture("ed25519-v3-plain")), "",
            PpkFailure::Unreadable, "die Prüfsumme der PuTTY-Schlüsseldatei stimmt nicht" },
        RefusalCase { "version_1", replaced(fixture("ed25519-v2"), "File-2", "File-1"), "geheim",
            PpkFailure::Unreadable, "PuTTY-Schlüsseldateien der Version 1 werden nicht unterstützt" },
        RefusalCase { "unknown_algorithm", fixture("ed448-v3-plain"), "", PpkFailure::Unreadable,
            "unbekannter Schlüsseltyp ssh-ed448" },
        RefusalCase { "unknown_encryption_without_passphrase",
            replaced(fixture("ed25519-v2"), "aes256-cbc", "aes128-ctr"), "", PpkFailure::Encrypted, nullptr },
        RefusalCase { "unknown_encryption", replaced(fixture("ed25519-v2"), "aes256-cbc", "aes128-ctr"),
            "geheim", PpkFailure::Unreadable, "unbekannte Verschlüsselung aes128-ctr" },
        // Neither bound may be reached by running Argon2 first: 2 GiB, or 1 GiB five times.
        RefusalCase { "argon2_memory_bound",
            replaced(fixture("ed25519-v3-argon2id"), "Argon2-Memory: 256", "Argon2-Memory: 2097152"),
            "geheim", PpkFailure::TooCostly,
            "die Schlüsselableitung der Datei verlangt zu viel Speicher oder Rechenzeit" },
        RefusalCase { "argon2_work_bound",
            replaced(replaced(fixture("ed25519-v3-argon2id"), "Argon2-Memory: 256", "Argon2-Memory: 1048576"),
                "Argon2-Passes: 2", "Argon2-Passes: 5"),
            "geheim", PpkFailure::TooCostly, nullptr },
        RefusalCase { "cut_short", fixture("rsa-v2").substr(0, 200), "geheim", PpkFailure::Unreadable,
            "die PuTTY-Schlüsseldatei ist beschädigt" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(PpkText, CrlfLinesDecodeAlike)
{
    auto const crlf = replaced(fixture("ecdsa256-v3-argon2i"), "\n", "\r\n");
    auto const decoded = ppk_to_openssh(crlf, "geheim");
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(public_line(*decoded), pub_file_line("ecdsa256-v3-argon2i"));
}

} // namespace
