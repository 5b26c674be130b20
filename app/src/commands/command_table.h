#pragma once

#include "commands/command_call.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class App;

enum class CommandKind {
    // Decoded, run and answered on the UI thread within the dispatch.
    Sync,
    // The whole call moves into a task of the pool, which decodes, runs and answers.
    Async,
};

// Reads the row's parameters in order, runs the body and answers the call exactly once.
using CommandHandler = std::function<void(App& app, CommandCall& call)>;

struct CommandRow {
    std::string name;
    CommandKind kind;
    CommandHandler run;
};

// The fixed set of command names, matched exactly (byte for byte, whole name).
class CommandTable {
public:
    // A second row of the same name replaces the first; names are fixed when the program is built,
    // so that only happens in a faulty registration.
    void add(CommandRow row);
    CommandRow const* find(std::string_view name) const;

private:
    std::map<std::string, CommandRow, std::less<>> m_rows;
};
