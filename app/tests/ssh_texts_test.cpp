#include "ssh/ssh_connection.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

struct ErrorCase {
    char const* label;
    char const* library_text;
    char const* shown;
};
class SshErrorText : public testing::TestWithParam<ErrorCase> { };

TEST_P(SshErrorText, FollowsTheOneRule)
{
    auto const error = ssh_error_text(GetParam().library_text);
    EXPECT_EQ(std::get<std::string>(error.value()), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(All, SshErrorText,
    testing::Values(
        ErrorCase { "server_key", "Server Key refused", "Der Hostschlüssel wurde nicht akzeptiert." },
        ErrorCase { "unknown_key", "UNKNOWN KEY of host", "Der Hostschlüssel wurde nicht akzeptiert." },
        ErrorCase {
            "other", "Socket error: Connection Reset", "SSH-Fehler: Socket error: Connection Reset" }),
    [](auto const& info) { return std::string(info.param.label); });

struct KeyCase {
    char const* label;
    char const* text;
    bool encrypted;
};
class PrivateKeyText : public testing::TestWithParam<KeyCase> { };

TEST_P(PrivateKeyText, IsClassifiedBeforeDecoding)
{
    EXPECT_EQ(private_key_is_encrypted(GetParam().text), GetParam().encrypted);
}

// The OpenSSH blocks hold only their first fields ("openssh-key-v1", the cipher name, the kdf name),
// which is all the classification reads.
INSTANTIATE_TEST_SUITE_P(All, PrivateKeyText,
    testing::Values(
        KeyCase { "pem_encrypted",
            "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n", true },
        KeyCase {
            "pem_plain", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----\n", false },
        KeyCase { "pkcs8_encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n", true },
        KeyCase { "pkcs8_plain", "-----BEGIN PRIVATE KEY-----\nMC4C\n-----END PRIVATE KEY-----\n", false },
        KeyCase { "openssh_aes",
            "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAACmFlczI1Ni1jdHIAAAAGYmNyeXB0\n"
            "-----END OPENSSH PRIVATE KEY-----\n",
            true },
        KeyCase { "openssh_none",
            "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ==\n"
            "-----END OPENSSH PRIVATE KEY-----\n",
            false },
        KeyCase { "openssh_truncated",
            "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbg==\n-----END OPENSSH PRIVATE KEY-----\n", false },
        KeyCase { "not_a_key", "kein Schlüssel", false }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
