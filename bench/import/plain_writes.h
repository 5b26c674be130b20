#pragma once

#include <filesystem>

// The reference for the import's apply: a plain SQLite program that writes the rows of `source`'s
// projects, credentials, folders and connections, and one change-log row for each, into the empty
// inventory database `target`, with each statement prepared once and reused, in one transaction.
// Answers the milliseconds of the writes; exits the program on a failure.
double plain_write_ms(std::filesystem::path const& source, std::filesystem::path const& target);
