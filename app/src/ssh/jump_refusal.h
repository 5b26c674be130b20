#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a jump host did not open the channel to the target, in German, from libssh's text of the
// refusal ("Channel opening failure: channel 43 error (2) Name or service not known"): the server's
// words where they are its resolver's or its system's, else the meaning of the refusal's code with
// the server's words quoted. None when the text is no such refusal.
std::optional<std::string> jump_refusal_reason(std::string_view libssh_error);
