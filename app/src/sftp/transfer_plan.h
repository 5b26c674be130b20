#pragma once

#include "commands/command_error.h"
#include "sftp/sftp_client.h"
#include "sftp/sftp_task.h"
#include "sftp/transfer_records.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The job list of a transfer, item by item: folders are walked (and made on the destination's side as
// they are met), links to folders are not followed, pipes, sockets and devices are skipped. Session
// thread; the requests go in the transfer's group.
class TransferPlan {
public:
    TransferPlan(
        SftpClient& client, RequestGroup group, TransferDirection direction, std::vector<TransferItem> items);

    // The item that add_next() lists; none once all are in.
    TransferItem const* next_item() const;
    Task<std::expected<void, CommandError>> add_next();
    std::vector<TransferJob>& jobs() { return m_jobs; }

private:
    void ask_ahead();
    Task<std::expected<void, CommandError>> list_download(TransferItem const& item);
    Task<std::expected<void, CommandError>> list_upload(TransferItem const& item);
    Task<std::expected<void, CommandError>> collect_remote_tree(std::string remote, std::string local);
    Task<std::expected<void, CommandError>> collect_local_tree(std::string local, std::string remote);

    SftpClient& m_client;
    RequestGroup m_group;
    TransferDirection m_direction;
    std::vector<TransferItem> m_items;
    std::size_t m_next = 0;
    // The STATs of a download's file items, sent ahead in item order up to m_asked, so that many
    // selected files are looked at in a few round trips rather than one each.
    std::deque<PendingReply> m_stats;
    std::size_t m_asked = 0;
    std::vector<TransferJob> m_jobs;
};

// Each of " * : < > ? \ | becomes "_".
std::string sanitized_local_name(std::string_view name);
