/*
 * Runs four takers against a thread that is still inserting, to show that an entry leaves the
 * registry once, and then checks on one thread how lookup, replacement and removal treat a shared
 * entry.
 */
#include "state/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(Registry, HandsEachEntryToExactlyOneTaker)
{
    Registry<std::shared_ptr<int>> registry;
    constexpr int entries = 2000;
    std::atomic<int> taken = 0;
    std::atomic<int> sum = 0;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < entries; ++i)
            registry.insert(std::to_string(i), std::make_shared<int>(i));
    });
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The loop ends on the shared count, not after one pass over the keys, because a taker
            // may ask for a key before it is inserted.
            while (taken < entries) {
                for (int i = 0; i < entries; ++i) {
                    if (auto value = registry.take(std::to_string(i))) {
                        ++taken;
                        sum += **value;
                    }
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(taken, entries);
    // The values 0 to 1999 add up to 1999000, so one entry taken twice in place of another would
    // show here.
    EXPECT_EQ(sum, entries * (entries - 1) / 2);
    EXPECT_FALSE(registry.find("0"));
}

TEST(Registry, FindSharesTheEntryAndInsertReplacesIt)
{
    Registry<std::shared_ptr<int>> registry;
    registry.insert("s", std::make_shared<int>(1));
    auto const first = registry.find("s");
    ASSERT_TRUE(first);
    registry.insert("s", std::make_shared<int>(2));
    EXPECT_EQ(**first, 1);
    EXPECT_EQ(**registry.find("s"), 2);
    EXPECT_EQ(**registry.take("s"), 2);
    EXPECT_FALSE(registry.take("s"));
}
