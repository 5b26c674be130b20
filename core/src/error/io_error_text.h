#pragma once

#include <string>
#include <string_view>

// The one text for a file or folder the system refused: "Nicht gefunden: {}", "Zugriff verweigert:
// {}", else "{path}: {German meaning of the error} (os error {n})". The path is shown as the caller
// received it. `other_path` is a second path of the operation (a rename's target), which the error may
// be about without being named.
std::string io_error_text(std::string_view path, int error_number, std::string_view other_path = {});
