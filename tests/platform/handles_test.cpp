/*
 * Checks the table that gives out 32-bit handles for heap objects: adding hands over a unique_ptr
 * with an optional owner, getting shares the object by type, taking moves it out, and releasing
 * drops it singly or by owner. Nearly every test makes its own table, and many count destructions
 * through an atomic that Block increments, which shows at which step an object dies. Handle values
 * are tested as well: their range, and how long one stays unique when its slot is reused.
 */
#include "platform/base/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using platform::Handle;
using platform::Handles;
using platform::kNoHandle;

// Counts its destructions, so tests see who freed what.
struct Block {
    explicit Block(int v, std::atomic<int>* freed = nullptr) : value(v), freed(freed) {}
    ~Block() {
        if (freed) ++*freed;
    }
    int value;
    std::atomic<int>* freed;
};

struct Other {
    int value = 0;
};

TEST(Handles, AddAndGetByType) {
    Handles table;
    Handle h = table.add(std::make_unique<Block>(42));
    ASSERT_NE(h, kNoHandle);
    auto b = table.get<Block>(h);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->value, 42);
    EXPECT_EQ(table.size(), 1u);
}

TEST(Handles, HandlesStayClearOfResultCodes) {
    Handles table;
    // The negative codes test the upper end of the range: cast to uint32_t, -1 is 0xFFFFFFFF, so
    // in_range needs an upper bound as well as a lower one.
    std::vector<int32_t> codes = {0,   1,    7,    10,   15,   17,     100, 105,  107,  200,  512,
                                  999, 1001, 1002, 1101, 1107, 0xFFFF, -1,  -105, -107, -201, -203};
    for (int32_t c = 2002; c <= 2024; ++c)
        codes.push_back(c);
    std::set<int32_t> code_set(codes.begin(), codes.end());
    std::vector<Handle> handles;
    for (int i = 0; i < 5000; ++i) {
        Handle h = table.add(std::make_unique<Block>(i));
        handles.push_back(h);
        // Frees older entries during the run (i = 9 releases handles[4]) so that later adds can
        // reuse slots and their handles are checked too. i / 2 never exceeds i, so the index is
        // already filled.
        if (i % 3 == 0) table.release(handles[static_cast<size_t>(i) / 2]);
    }
    for (Handle h : handles) {
        // Seen as a signed number, a handle must be 0x40000000 or more, so its top bit is clear
        // and it cannot look like a negative code.
        auto as_i4 = static_cast<int32_t>(h);
        EXPECT_GE(as_i4, 0x40000000) << std::hex << h;
        EXPECT_EQ(code_set.count(as_i4), 0u) << h;
        EXPECT_TRUE(Handles::in_range(h));
    }
    for (int32_t c : codes)
        EXPECT_FALSE(Handles::in_range(static_cast<uint32_t>(c))) << c;
}

TEST(Handles, AStaleHandleIsRefusedAlsoAfterItsSlotIsReused) {
    Handles table;
    std::atomic<int> freed{0};
    Handle old = table.add(std::make_unique<Block>(1, &freed));
    EXPECT_TRUE(table.release(old));
    EXPECT_EQ(freed.load(), 1);
    EXPECT_FALSE(table.get<Block>(old));
    EXPECT_FALSE(table.release(old));
    EXPECT_FALSE(table.take<Block>(old));

    // The freed slot may be used again here, so the handle must hold more than a slot number, or
    // the old one would reach the new Block.
    Handle reused = table.add(std::make_unique<Block>(2));
    EXPECT_NE(reused, old);
    EXPECT_FALSE(table.get<Block>(old)) << "the new entry is not reachable by the old handle";
    EXPECT_EQ(table.get<Block>(reused)->value, 2);
}

TEST(Handles, ASlotsHandleComesBackOnlyAfterItsGenerationsWrap) {
    Handles table;
    Handle first = table.add(std::make_unique<Block>(0));
    std::set<Handle> seen{first};
    table.release(first);
    const uint32_t generations = 1u << Handles::kGenerationBits;
    // The first handle used one generation, so the loop starts at 1 and makes the rest: with 2
    // bits there would be 4 handles in all, each different.
    for (uint32_t i = 1; i < generations; ++i) {
        Handle h = table.add(std::make_unique<Block>(0));
        EXPECT_TRUE(seen.insert(h).second) << "handle repeated after " << i << " reuses";
        table.release(h);
    }
}

TEST(Handles, AWrongTypeIsRefusedAndTheEntryStays) {
    Handles table;
    Handle h = table.add(std::make_unique<Block>(5));
    EXPECT_FALSE(table.get<Other>(h));
    // A take with the wrong type must fail before it removes anything, since the next line still
    // reads the Block.
    EXPECT_FALSE(table.take<Other>(h));
    EXPECT_EQ(table.get<Block>(h)->value, 5);
    Handle o = table.add(std::make_unique<Other>());
    EXPECT_FALSE(table.get<Block>(o));
}

TEST(Handles, UnknownValuesAreRefused) {
    Handles table;
    table.add(std::make_unique<Block>(1));
    // The values lie below the handle range, inside it without naming the entry, and above it. The
    // table holds one Block, so a loose lookup would have something to find.
    for (uint32_t v :
         {0u, 1u, 2002u, 0x3FFFFFFFu, 0x40000001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(table.get<Block>(v)) << std::hex << v;
        EXPECT_FALSE(table.release(v)) << std::hex << v;
    }
}

TEST(Handles, TakeTransfersOwnership) {
    Handles table;
    std::atomic<int> freed{0};
    // The owner is just an address used as a tag; here the table's own serves.
    Handle h = table.add(std::make_unique<Block>(9, &freed), &table);
    std::shared_ptr<Block> mine = table.take<Block>(h);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->value, 9);
    EXPECT_FALSE(table.get<Block>(h)) << "taken entries leave the table";
    EXPECT_EQ(table.release_owned_by(&table), 0u) << "the old owner no longer frees it";
    EXPECT_EQ(freed.load(), 0);
    mine.reset();
    EXPECT_EQ(freed.load(), 1);
}

TEST(Handles, BlocksNobodyTookAreFreedWithTheirOwner) {
    Handles table;
    std::atomic<int> freed{0};
    int owner_a = 0, owner_b = 0;
    std::vector<Handle> of_a;
    for (int i = 0; i < 3; ++i)
        of_a.push_back(table.add(std::make_unique<Block>(i, &freed), &owner_a));
    Handle of_b = table.add(std::make_unique<Block>(7, &freed), &owner_b);
    Handle ownerless = table.add(std::make_unique<Block>(8, &freed));
    auto taken = table.take<Block>(of_a[1]);

    // Two of the three, because of_a[1] was taken and has left its owner. The taken Block is still
    // held, so the count stays at 2 as well.
    EXPECT_EQ(table.release_owned_by(&owner_a), 2u);
    EXPECT_EQ(freed.load(), 2);
    for (Handle h : of_a)
        EXPECT_FALSE(table.get<Block>(h));
    EXPECT_EQ(table.get<Block>(of_b)->value, 7);
    // A null owner must match nothing, or this call would free each entry added without an owner.
    EXPECT_EQ(table.release_owned_by(nullptr), 0u);
    EXPECT_TRUE(table.get<Block>(ownerless));
}

TEST(Handles, AGetKeepsTheObjectAliveThroughARelease) {
    Handles table;
    std::atomic<int> freed{0};
    Handle h = table.add(std::make_unique<Block>(3, &freed));
    auto held = table.get<Block>(h);
    // The release drops only the table's share; the destructor waits until held lets go.
    table.release(h);
    EXPECT_EQ(freed.load(), 0);
    EXPECT_EQ(held->value, 3);
    held.reset();
    EXPECT_EQ(freed.load(), 1);
}

TEST(Handles, TheTableFreesWhatIsLeftWhenItGoes) {
    std::atomic<int> freed{0};
    {
        // The inner scope destroys the table before the counter is read.
        Handles table;
        for (int i = 0; i < 10; ++i)
            table.add(std::make_unique<Block>(i, &freed));
    }
    EXPECT_EQ(freed.load(), 10);
}

TEST(Handles, AFullTableRefusesNewEntries) {
    Handles table;
    for (size_t i = 0; i < Handles::kCapacity; ++i) {
        ASSERT_NE(table.add(std::make_unique<Other>()), kNoHandle) << i;
    }
    EXPECT_EQ(table.add(std::make_unique<Other>()), kNoHandle);
    EXPECT_EQ(table.add(std::unique_ptr<Other>()), kNoHandle);
}

TEST(Handles, ThreadsAddGetAndReleaseConcurrently) {
    Handles table;
    std::atomic<int> freed{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Values are unique across threads because i stays below 100000, so a handle that
                // leads to another thread's Block counts as wrong.
                int v = t * 100000 + i;
                Handle h = table.add(std::make_unique<Block>(v, &freed), &table);
                auto b = table.get<Block>(h);
                if (!b || b->value != v) ++wrong;
                if (i % 2) {
                    table.release(h);
                } else {
                    // The result is dropped at once, but b keeps the Block alive until the
                    // iteration ends. Either branch therefore frees exactly one Block: 8 threads
                    // of 2000 rounds make 16000.
                    table.take<Block>(h);
                }
            }
        });
    }
    // The counters are compared only after all threads have joined, when nothing can still change
    // them.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(freed.load(), 16000);
}

TEST(Handles, TheProcessTableIsOne) {
    EXPECT_EQ(&Handles::process(), &Handles::process());
}

}  // namespace
