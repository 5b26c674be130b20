#pragma once

#include <string>
#include <string_view>

// The one text for a file or folder the system refused: "Nicht gefunden: {}", "Zugriff verweigert:
// {}", else "{path}: {German meaning of the error}". The path is shown as the caller received it.
std::string io_error_text(std::string_view path, int error_number);
