#include "ssh/key_file_commands.h"

#include "commands/command_row.h"
#include "ssh/key_files.h"

namespace {

// Never fails: what cannot be read is left out.
CommandResult ssh_key_files()
{
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    if (auto const folder = ssh_folder()) {
        for (auto const& file : find_private_keys(*folder))
            files.push_back({ { "name", file.name }, { "path", file.path } });
    }
    return json_reply(files);
}

// The key text is a secret: every copy but the reply, which wipes itself, is wiped here.
CommandResult ssh_key_read(std::string path)
{
    auto const key = TRY(read_key_file(path));
    nlohmann::ordered_json value = std::string(key.view());
    auto reply = json_reply(value);
    wipe_json_strings(value);
    return reply;
}

} // namespace

void register_key_file_commands(CommandTable& table)
{
    table.add(make_command("ssh_key_files", CommandKind::Sync, ssh_key_files));
    table.add(make_command("ssh_key_read", CommandKind::Sync, ssh_key_read, param::local_path("path")));
}
