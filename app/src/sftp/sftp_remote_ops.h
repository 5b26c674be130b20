#pragma once

#include "commands/command_call.h"
#include "sftp/sftp_session.h"

#include <string>
#include <vector>

// The remote file commands; each runs on the session thread and answers the responder.
Task<void> sftp_list_task(SharedSftpConnection connection, std::string path, Responder responder);
Task<void> sftp_realpath_task(SharedSftpConnection connection, std::string path, Responder responder);
Task<void> sftp_mkdir_task(SharedSftpConnection connection, std::string path, Responder responder);
// Renames over an existing file at `to`: with posix-rename@openssh.com where the server offers it, else
// by the server's rule for a rename.
Task<void> sftp_replace_task(
    SharedSftpConnection connection, std::string from, std::string to, Responder responder);
Task<void> sftp_rename_task(
    SharedSftpConnection connection, std::string from, std::string to, Responder responder);
Task<void> sftp_delete_task(
    SharedSftpConnection connection, std::vector<std::string> paths, Responder responder);

// "drwxr-xr-x": type letter, then the nine permission bits.
std::string mode_text(std::uint32_t mode, bool is_link, bool is_dir);
