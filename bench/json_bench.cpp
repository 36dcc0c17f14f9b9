// Decoding untrusted JSON bodies: ParseJson against the ordered type's own
// parse, for objects of growing key counts (the ordered parse checks each key
// against all earlier ones).
//
// Run: build/bench/json_bench
#include <benchmark/benchmark.h>

#include <string>

#include "backend/models/json_codec.h"
#include "backend/models/order.h"

namespace dagamora {
namespace {

std::string WideObject(int64_t keys) {
  std::string text = "{";
  for (int64_t i = 0; i < keys; ++i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + "\"user_id\":1}";
}

void BM_ParseJsonAndDecode(benchmark::State& state) {
  std::string text = WideObject(state.range(0));
  for (auto _ : state) {
    OrderRequest request;
    benchmark::DoNotOptimize(FromJson(ParseJson(text), request).ok());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonAndDecode)
    ->RangeMultiplier(10)
    ->Range(1000, 200000)
    ->Unit(benchmark::kMillisecond);

void BM_OrderedParse(benchmark::State& state) {
  std::string text = WideObject(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Quadratic: 200,000 keys take tens of seconds, so the range stops earlier.
BENCHMARK(BM_OrderedParse)->RangeMultiplier(10)->Range(1000, 20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dagamora

BENCHMARK_MAIN();
