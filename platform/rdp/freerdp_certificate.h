#pragma once

#include "rdp/freerdp_session.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A server certificate that FreeRDP has no stored match for; `before` is the stored one when the
// server's certificate changed (subject, issuer, fingerprint).
struct FreeRdpCertificate {
    std::string host;
    std::uint16_t port;
    std::string subject;
    std::string issuer;
    std::string fingerprint;
    std::optional<std::array<std::string, 3>> before;
};

// Worker: asks the user on the UI thread and waits for the answer; true when the certificate was
// accepted. A local Disconnect ends the wait as refused.
bool ask_about_certificate(std::shared_ptr<FreeRdpSession> const& session, FreeRdpCertificate certificate);

// UI thread: takes back a question still open, as refused.
void withdraw_certificate_question(FreeRdpSession& session);
