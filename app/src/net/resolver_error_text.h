#pragma once

#include <optional>
#include <string>
#include <string_view>

// The German meaning of a getaddrinfo failure (`status`, one of the EAI_ codes), as the reason in
// "{}:{} ist nicht erreichbar: {}"; `error_number` is errno right after the call, which EAI_SYSTEM
// stands for. The resolver's own texts are English and never shown.
std::string resolver_error_text(int status, int error_number);

// The same for the resolver's English words as a server sends them ("Name or service not known" from
// a jump host that could not look the target up); none for other words.
std::optional<std::string> resolver_text_of_message(std::string_view english);
