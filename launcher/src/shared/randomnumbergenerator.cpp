/*
 * Provides one process-wide minstd engine, built on first use and seeded once from
 * std::random_device. Draws are serialised by a mutex so several threads can share the engine.
 */
#include "randomnumbergenerator.h"

namespace shared {

namespace {

constexpr std::random_device::result_type MINSTD_MODULUS = 2147483647;

} // namespace

TRandomNumberGenerator& TRandomNumberGenerator::getInstance()
{
    static TRandomNumberGenerator instance;
    return instance;
}

TRandomNumberGenerator::TRandomNumberGenerator()
{
    std::random_device device;
    // The device value is reduced modulo the engine's modulus, so the seed lies in [0,
    // MINSTD_MODULUS - 1].
    auto seed = device() % MINSTD_MODULUS;
    // A zero seed would leave the engine stuck at zero.
    if (seed == 0) {
        seed = 1;
    }
    m_engine.seed(seed);
}

int TRandomNumberGenerator::getRandomNumberInRange(int min, int max)
{
    // The distribution is built per call outside the lock; only the draw, which advances the
    // shared engine, is locked. As the standard requires, min must not exceed max.
    std::uniform_int_distribution<int> distribution(min, max);
    std::lock_guard<std::mutex> lock(m_mutex);
    return distribution(m_engine);
}

} // namespace shared
