#include "ssh/session_channel.h"

SshResult<SshChannelHandle> open_session_channel(ssh_session session)
{
    SshChannelHandle channel(ssh_channel_new(session));
    if (!channel)
        return std::unexpected(CommandError::message(ssh_get_error(session)));
    int const opened = ssh_channel_open_session(channel.get());
    if (opened == SSH_OK)
        return channel;
    // SSH_AGAIN: the library's time-out ran out without an answer.
    std::string_view const text = ssh_get_error(session);
    if (opened == SSH_AGAIN || text.empty())
        return std::unexpected(CommandError::message("Der Server hat den Kanal nicht geöffnet."));
    return std::unexpected(CommandError::message(std::string(text)));
}
