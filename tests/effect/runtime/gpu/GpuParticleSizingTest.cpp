/*
 * Table checks of the GPU particle pool sizing, model and goal bytes, and live count. For 1000
 * particles at density 1, a = n = 31 and the reservation is 961 x 72 + 1280 = 70472; at density
 * 0.5, n drops to 15. Counts of 0 or below give an empty pool that still reserves 1280.
 */
#include <gtest/gtest.h>

#include "effect/runtime/gpu/GpuParticleSizing.h"

namespace pfx {
namespace {

TEST(GpuParticleSizingTest, PoolAndReservationByCountAndDensity)
{
    struct Case {
        std::int32_t count;
        float density;
        std::int32_t a, n;
        std::int64_t reservation;
        std::int64_t estimate;
    };
    const Case cases[] = {
        {1000, 1.0f, 31, 31, 70472, (961 * 9 + 160) * 8},
        {1000, 0.5f, 31, 15, 225 * 72 + 1280, (225 * 9 + 160) * 8},
        {16384, 1.0f, 128, 128, 16384 * 72 + 1280, (16384 * 9 + 160) * 8},
        {0, 1.0f, 0, 0, 1280, 160 * 8},
        {-5, 1.0f, 0, 0, 1280, 160 * 8},
    };
    for (const Case& c : cases) {
        const GpuParticlePool pool = SizeGpuParticlePool(c.count, c.density);
        EXPECT_EQ(pool.a, c.a) << c.count << " at " << c.density;
        EXPECT_EQ(pool.n, c.n) << c.count << " at " << c.density;
        EXPECT_EQ(pool.reservation, c.reservation) << c.count << " at " << c.density;
        EXPECT_EQ(pool.estimate, c.estimate) << c.count << " at " << c.density;
    }
}

TEST(GpuParticleSizingTest, ModelEmissionAndGoalAddTheirBytes)
{
    // 100 vertices: e = 11, (961 + 4 x 121) x 8 = 11,560 bytes.
    EXPECT_EQ(ModelEmissionBytes(31, 100), 11560);
    const GpuParticlePool model = SizeGpuParticlePool(1000, 1.0f, 100);
    EXPECT_EQ(model.reservation, 70472 + 11560);
    // The fourth and fifth arguments add 961 x 8 plus the 100-vertex model bytes to the estimate
    // only; the reservation stays 70472.
    const GpuParticlePool goal = SizeGpuParticlePool(1000, 1.0f, 0, true, 100);
    EXPECT_EQ(goal.estimate, (961 * 9 + 160) * 8 + 961 * 8 + 11560);
    EXPECT_EQ(goal.reservation, 70472);
}

TEST(GpuParticleSizingTest, LiveCountFollowsTheStepCountFactor)
{
    const GpuParticlePool pool = SizeGpuParticlePool(1000, 1.0f);
    // 961 x 0.5 = 480.5 rounds down to 480; factors above 1 stop at 961, and negative ones give 0.
    EXPECT_EQ(GpuParticleLiveCount(pool, 0.5f), 480);
    EXPECT_EQ(GpuParticleLiveCount(pool, 1.0f), 961);
    EXPECT_EQ(GpuParticleLiveCount(pool, 2.0f), 961);
    EXPECT_EQ(GpuParticleLiveCount(pool, -1.0f), 0);
    const GpuParticlePool thin = SizeGpuParticlePool(1000, 0.5f);
    EXPECT_EQ(GpuParticleLiveCount(thin, 1.0f), 225);  // a x a = 961, clamped to the 15 x 15 pool
}

}  // namespace
}  // namespace pfx
