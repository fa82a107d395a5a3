#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "data/extended_text.hpp"
#include "platform/extended_precision.hpp"
#include "text/number_text.hpp"

// Registered here; the one main of the benchmark program runs every registered benchmark.

namespace {

// Balances a game holds: from a few gold pieces to just under the ceiling, fractions included.
std::array<ghetto::Real6, 256> sampleBalances() {
  ghetto::ensureExtendedPrecision();
  std::array<ghetto::Real6, 256> balances{};
  std::mt19937_64 random(0xBE4C4);
  for (auto& balance : balances) {
    const auto whole = static_cast<ghetto::Extended>(random() % 50'000'000'000ull);
    balance = ghetto::narrow(whole + static_cast<ghetto::Extended>(random() % 100) / 100);
  }
  return balances;
}

const std::array<ghetto::Real6, 256> kBalances = sampleBalances();

void BM_Widen(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ghetto::widen(kBalances[i++ & 255]));
  }
}
BENCHMARK(BM_Widen);

// The night's interest: safeGold × 5 ÷ 100 in extended, narrowed once.
void BM_InterestNarrowed(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const ghetto::Real6 interest = ghetto::narrow(ghetto::widen(kBalances[i++ & 255]) * 5 / 100);
    benchmark::DoNotOptimize(interest);
  }
}
BENCHMARK(BM_InterestNarrowed);

void BM_GroupedMoneyText(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ghetto::groupedMoneyText(kBalances[i++ & 255]));
  }
}
BENCHMARK(BM_GroupedMoneyText);

void BM_Real6FromText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ghetto::real6FromText("50000000000"));
  }
}
BENCHMARK(BM_Real6FromText);

}  // namespace
