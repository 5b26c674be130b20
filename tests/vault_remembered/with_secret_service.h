#pragma once

#include "fixtures/secret_service.h"
#include "protector/secret_service_protector.h"

#include <gtest/gtest.h>

// Each test gets a gnome-keyring of its own on a private session bus, and a protector that uses it.
class WithSecretService : public testing::Test {
protected:
    void SetUp() override
    {
        auto started = SecretServiceFixture::start();
        ASSERT_TRUE(started) << started.error();
        service = std::move(*started);
    }

    std::unique_ptr<SecretServiceFixture> service;
    SecretServiceProtector protector;
};
