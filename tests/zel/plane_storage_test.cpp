/*
 * Checks that plane storage is aligned and recycled by byte size, and that planes built on it keep
 * their shape, copy their contents and start zeroed unless kNoFill is passed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/plane.h"
#include "engine/plane_storage.h"

namespace {

TEST(ZelPlaneStorage, ReusesAFreedBlockOfTheSameSizeOnTheSameThread) {
    const size_t bytes = 576 * 922 * sizeof(zel::Complex);
    void* first = zel::AcquirePlaneStorage(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % zel::kPlaneAlignment, 0u);
    zel::ReleasePlaneStorage(first, bytes);
    void* again = zel::AcquirePlaneStorage(bytes);
    EXPECT_EQ(again, first);
    // The first block is still held through again, so this live request must get a different
    // address.
    void* other = zel::AcquirePlaneStorage(bytes + 64);
    EXPECT_NE(other, first);
    zel::ReleasePlaneStorage(other, bytes + 64);
    zel::ReleasePlaneStorage(again, bytes);
}

TEST(ZelPlaneStorage, UnfilledPlanesHaveTheirShapeAndCopyWhatWasWritten) {
    zel::ComplexPlane plane(300, 401, zel::kNoFill);
    ASSERT_EQ(plane.size(), 300u * 401u);
    for (size_t i = 0; i < plane.size(); ++i) plane.data()[i] = {static_cast<float>(i), -1.0f};
    const zel::ComplexPlane copy = plane;
    // The last element holds its own index, 299 * 401 + 400 = 120299, small enough for a float to
    // store exactly.
    EXPECT_EQ(copy.at(299, 400), zel::Complex(299.0f * 401.0f + 400.0f, -1.0f));
    // A filled plane made from storage an unfilled one gave back is filled again.
    plane = zel::ComplexPlane();
    const zel::ComplexPlane zeros(300, 401);
    for (size_t i = 0; i < zeros.size(); ++i) ASSERT_EQ(zeros.data()[i], zel::Complex{}) << i;
}

}  // namespace
