#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The German meaning of a system error number with the number, as the user reads it ("Datei oder
// Ordner nicht gefunden (os error 2)"); a number without a text of its own is named as such, never in
// the system's English.
std::string errno_text(int error_number);

// The same for a system error that a program elsewhere reported in the system's English words
// ("Connection refused", from a jump host that could not reach the target); none for other words.
std::optional<std::string> errno_text_of_description(std::string_view description);

// The same for an error the system gave for an operation on `paths` (a rename has two): a too long name
// where every name in them is short is a path's length ("Der Pfad ist zu lang (os error 36)").
std::string path_errno_text(std::initializer_list<std::string_view> paths, int error_number);
