#pragma once

#include "commands/command_call.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class App;

enum class CommandKind {
    // Decoded, run and answered on the UI thread within the dispatch.
    Sync,
    // The whole call moves into a task of the pool, which decodes, runs and answers.
    Async,
};

// One named command over what its bodies act on (the application, or the shell's windows): reads the
// row's parameters in order, runs the body and answers the call exactly once.
template <typename Context>
struct BasicCommandRow {
    std::string name;
    CommandKind kind;
    std::function<void(Context& context, CommandCall& call)> run;
};

// A fixed set of command names, matched exactly (byte for byte, whole name).
template <typename Context>
class BasicCommandTable {
public:
    using Row = BasicCommandRow<Context>;

    // A second row of the same name replaces the first; names are fixed when the program is built,
    // so that only happens in a faulty registration.
    void add(Row row)
    {
        auto name = row.name;
        m_rows.insert_or_assign(std::move(name), std::move(row));
    }

    Row const* find(std::string_view name) const
    {
        auto it = m_rows.find(name);
        return it == m_rows.end() ? nullptr : &it->second;
    }

    // How a subsystem ends its sessions at exit, registered beside the commands that open them; every
    // session kind has one. Each runs without waiting, on any thread.
    void add_session_end(std::function<void(Context& context)> end)
    {
        m_session_ends.push_back(std::move(end));
    }

    void end_sessions(Context& context) const
    {
        for (auto const& end : m_session_ends)
            end(context);
    }

    // What a subsystem sets up once the application is built, before any command runs, registered
    // beside its commands (the clean-up of what an earlier run left). On the thread that builds it.
    void add_start(std::function<void(Context& context)> start) { m_starts.push_back(std::move(start)); }

    void start(Context& context) const
    {
        for (auto const& start : m_starts)
            start(context);
    }

private:
    std::map<std::string, Row, std::less<>> m_rows;
    std::vector<std::function<void(Context& context)>> m_session_ends;
    std::vector<std::function<void(Context& context)>> m_starts;
};

// The catalogue's rows and table, over the application.
using CommandRow = BasicCommandRow<App>;
class CommandTable : public BasicCommandTable<App> { };
