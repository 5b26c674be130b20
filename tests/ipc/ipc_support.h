#pragma once

#include "fixtures/ipc_process.h"

#include <gtest/gtest.h>

#include <string>

using Json = nlohmann::ordered_json;

inline constexpr char const* master_password = "Korrekt-Pferd-Batterie";

// A harness whose vault is set up and unlocked.
inline void set_up_vault(IpcProcess& ipc)
{
    auto const reply
        = ipc.call("vault_setup", Json { { "password", master_password }, { "remember", false } });
    ASSERT_TRUE(reply.is_null()) << reply.dump();
}

// The record's JSON with the id the back end gave it.
inline std::string with_id(std::string const& id, std::string const& rest)
{
    return "{\"id\":\"" + id + "\"," + rest;
}
