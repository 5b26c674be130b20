#pragma once

#include <string>

// The German meaning of a system error number, as the user reads it ("Datei oder Ordner nicht
// gefunden"); a number without a text of its own is named as such, never in the system's English.
std::string errno_text(int error_number);
