#pragma once

#include <mutex>
#include <random>

namespace shared {

// Process-wide pseudo-random source for values that only need to differ between
// runs (cache-busting query items), not to be unpredictable.
class TRandomNumberGenerator
{
public:
    static TRandomNumberGenerator& getInstance();

    // Uniform over the inclusive range [min, max].
    int getRandomNumberInRange(int min, int max);

private:
    TRandomNumberGenerator();

    std::minstd_rand m_engine;
    std::mutex m_mutex;
};

} // namespace shared
