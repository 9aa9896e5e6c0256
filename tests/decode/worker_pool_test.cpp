/*
 * Checks how the pool hands out instance indices: none twice at once, the last returned first, a
 * preferred one when it is free, and waiting when none is left. A lease gives its instance back
 * when it is destroyed, so the nested scopes in these tests set the order of returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "pipeline/worker_pool.h"

namespace tsr::test {
namespace {

using pipeline::WorkerPool;

TEST(WorkerPool, HandsOutEveryInstanceOnceAndTheLastReturnedFirst) {
    WorkerPool pool(3);
    std::set<int32_t> leased;
    {
        const WorkerPool::Lease a = pool.acquire();
        int32_t returnedLast = -1;
        {
            const WorkerPool::Lease b = pool.acquire();
            {
                const WorkerPool::Lease c = pool.acquire();
                leased = {a.index(), b.index(), c.index()};
            }
            returnedLast = b.index();
        }
        // c went back before b, so b's instance is on top while a is still held.
        EXPECT_EQ(pool.acquire().index(), returnedLast);
    }
    EXPECT_EQ(leased, (std::set<int32_t>{0, 1, 2}));
    // A lone caller always gets instance 0 back.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.acquire().index(), 0);
}

TEST(WorkerPool, APreferredInstanceIsTakenWhenFreeAndAnyOtherWhenNot) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.acquire(2).index(), 2);
    EXPECT_EQ(pool.acquire(1).index(), 1);
    const WorkerPool::Lease held = pool.acquire(1);
    EXPECT_EQ(held.index(), 1);
    const WorkerPool::Lease other = pool.acquire(1);
    EXPECT_NE(other.index(), 1);
}

TEST(WorkerPool, ACallerWaitsOnlyWhileEveryInstanceIsBusy) {
    WorkerPool pool(1);
    std::atomic<bool> acquired{false};
    std::thread waiter;
    {
        const WorkerPool::Lease held = pool.acquire();
        waiter = std::thread([&] {
            const WorkerPool::Lease lease = pool.acquire();
            acquired = true;
        });
        // Gives the waiter time to reach acquire. The join must come after this scope, since
        // joining while held is alive would block forever.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(acquired);
    }
    waiter.join();
    EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace tsr::test
