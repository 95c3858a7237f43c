// The process's resident memory, the release of a library's code pages, large pages for the heap.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "engine/platform/Memory.h"

using namespace engine;

TEST(Memory, ResidentAndPeakAreReadAndThePeakStartsOver) {
    const size_t resident = Memory::ResidentBytes();
    EXPECT_GT(resident, 1u << 20);
    // 64 MB more resident for a moment (mapped directly, so no allocator keeps it afterwards).
    const size_t size = 64u << 20;
    void* big = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(big, MAP_FAILED);
    std::memset(big, 1, size);
    EXPECT_GE(Memory::PeakResidentBytes(), resident + (60u << 20));
    munmap(big, size);
    Memory::ResetPeakResident();
    EXPECT_LT(Memory::PeakResidentBytes(), resident + (32u << 20));
}

TEST(Memory, DroppedCodePagesComeBackWhenTheCodeRunsAgain) {
    std::ostringstream warm;
    warm << 42 << ' ' << 2.5;  // this test's own library code is resident
    const size_t released = Memory::ReleaseCodePages("libstdc++");
    EXPECT_GT(released, 0u);
    std::ostringstream again;
    again << 42 << ' ' << 2.5;
    EXPECT_EQ(again.str(), "42 2.5");
    EXPECT_TRUE(Memory::IsLoaded("libstdc++"));
    EXPECT_FALSE(Memory::IsLoaded("no-such-library-here"));
    EXPECT_EQ(Memory::ReleaseCodePages("no-such-library-here"), 0u);
}

TEST(Memory, AHeapPutOnLargePagesKeepsWhatItHolds) {
    // Many small blocks, as a scene's objects are (each from the heap, none mapped alone).
    std::vector<std::unique_ptr<std::string>> blocks;
    blocks.reserve(40000);
    for (int i = 0; i < 40000; ++i)
        blocks.push_back(std::make_unique<std::string>(200, char('a' + i % 26)));
    const size_t covered = Memory::UseLargePagesForHeap();
    EXPECT_EQ(covered % (2u << 20), 0u) << "whole large pages only";
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(*blocks[size_t(i)], std::string(200, char('a' + i % 26))) << i;
    // Once more changes nothing either.
    Memory::UseLargePagesForHeap();
    EXPECT_EQ(*blocks.back(), std::string(200, char('a' + 39999 % 26)));
}
