/*
 * Times the money arithmetic and its text conversions on a fixed table of 256 balances. The table
 * is filled once, during static initialization, so making it costs the timed loops nothing. In the
 * arithmetic benchmarks a Real6 is split into ExtendedParts, built up as the type under test,
 * computed on and, for interest, taken apart again and narrowed. Two small adapters, fromParts and
 * partsOfValue, hide the difference between the two types, so one template body serves both.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "data/extended_text.hpp"
#include "data/real6.hpp"
#include "data/soft_extended.hpp"
#include "platform/extended_precision.hpp"
#include "text/number_text.hpp"
#if defined(__x86_64__) || defined(__i386__)
#include "data/extended_hardware.hpp"
#endif

// Registered here; the one main of the benchmark program runs every registered benchmark.
// The money paths run on both kinds of extended arithmetic where the host has an x87 unit: the
// software type ("software") and long double ("x87"); the program uses the one it was built with.

namespace {

// Balances a game holds: from a few gold pieces to just under the ceiling, fractions included.
std::array<ghetto::Real6, 256> sampleBalances() {
  // Comes before the first conversion, because this runs during static initialization, ahead of
  // anything main could set up.
  ghetto::ensureExtendedPrecision();
  std::array<ghetto::Real6, 256> balances{};
  // The fixed seed gives every run the same balances, so timings of different builds compare like
  // with like.
  std::mt19937_64 random(0xBE4C4);
  for (auto& balance : balances) {
    const auto whole = std::to_string(random() % 50'000'000'000ull);
    balance = ghetto::real6FromText(whole + "." + std::to_string(random() % 100));
  }
  return balances;
}

const std::array<ghetto::Real6, 256> kBalances = sampleBalances();

// T appears only in the return type, so callers must name it. There is no general body: a new
// arithmetic type needs its own specialization here and a partsOfValue overload.
template <typename T>
T fromParts(const ghetto::ExtendedParts& parts);
template <>
ghetto::SoftExtended fromParts(const ghetto::ExtendedParts& parts) {
  return ghetto::SoftExtended::fromParts(parts);
}
#if defined(__x86_64__) || defined(__i386__)
template <>
long double fromParts(const ghetto::ExtendedParts& parts) {
  return ghetto::longDoubleFromParts(parts);
}
#endif

ghetto::ExtendedParts partsOfValue(const ghetto::SoftExtended& value) {
  return value.parts();
}
#if defined(__x86_64__) || defined(__i386__)
ghetto::ExtendedParts partsOfValue(long double value) {
  return ghetto::partsOf(value);
}
#endif

template <typename T>
void BM_Widen(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division and relies on the table size being a power of
    // two: after 255 comes 256 & 255 = 0.
    benchmark::DoNotOptimize(fromParts<T>(ghetto::partsOf(kBalances[i++ & 255])));
  }
}

// The night's interest: safeGold × 5, then ÷ 100, narrowed once; then the credit.
template <typename T>
void BM_InterestAndCredit(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const ghetto::Real6& gold = kBalances[i++ & 255];
    const T balance = fromParts<T>(ghetto::partsOf(gold));
    const ghetto::Real6 interest = ghetto::narrow(partsOfValue(balance * T(5) / T(100)));
    // The credit adds the narrowed interest, not the wide quotient, so any rounding carries over:
    // 1000 gives 5000, then 50, then 1050.
    const T credited = balance + fromParts<T>(ghetto::partsOf(interest));
    benchmark::DoNotOptimize(ghetto::narrow(partsOfValue(credited)));
  }
}

template <typename T>
void BM_Multiply(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const T a = fromParts<T>(ghetto::partsOf(kBalances[i++ & 255]));
    // The index has already moved on, so b is the balance after a; the last entry pairs with the
    // first.
    const T b = fromParts<T>(ghetto::partsOf(kBalances[i & 255]));
    benchmark::DoNotOptimize(a * b);
  }
}

template <typename T>
void BM_Divide(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const T a = fromParts<T>(ghetto::partsOf(kBalances[i++ & 255]));
    // The widening is timed too; subtract the widen figure to estimate the division alone.
    benchmark::DoNotOptimize(a / T(100));
  }
}

BENCHMARK(BM_Widen<ghetto::SoftExtended>)->Name("money/widen/software");
BENCHMARK(BM_InterestAndCredit<ghetto::SoftExtended>)->Name("money/interest_and_credit/software");
BENCHMARK(BM_Multiply<ghetto::SoftExtended>)->Name("money/widen_two_and_multiply/software");
BENCHMARK(BM_Divide<ghetto::SoftExtended>)->Name("money/widen_and_divide_by_100/software");
#if defined(__x86_64__) || defined(__i386__)
BENCHMARK(BM_Widen<long double>)->Name("money/widen/x87");
BENCHMARK(BM_InterestAndCredit<long double>)->Name("money/interest_and_credit/x87");
BENCHMARK(BM_Multiply<long double>)->Name("money/widen_two_and_multiply/x87");
BENCHMARK(BM_Divide<long double>)->Name("money/widen_and_divide_by_100/x87");
#endif

void BM_GroupedMoneyText(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ghetto::groupedMoneyText(kBalances[i++ & 255]));
  }
}
BENCHMARK(BM_GroupedMoneyText)->Name("money/grouped_money_text");

void BM_Real6FromText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ghetto::real6FromText("50000000000"));
  }
}
BENCHMARK(BM_Real6FromText)->Name("money/real6_from_text");

}  // namespace
