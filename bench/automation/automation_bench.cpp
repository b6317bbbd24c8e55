// A call by DISPID through a member table of a video control's size (128
// rows): the first row, the last row and a name lookup, against the same
// work called directly (the reference, measured in the same run). Compare
// the rows' time per call with the reference's.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/automation/automation.h"

namespace {

namespace am = platform::automation;

constexpr int kRows = 128;

class BenchControl : public am::TableDispatch<BenchControl> {
public:
    static const am::MemberTable<BenchControl>& member_table() {
        static const am::MemberTable<BenchControl> table = [] {
            am::MemberTable<BenchControl> t;
            for (int i = 1; i <= kRows; ++i) {
                t.method(i, "Member" + std::to_string(i), {am::Type::UI4, am::Type::I4},
                         am::Type::I4, [](BenchControl& c, am::Args a) {
                             return am::Variant(c.Add(a[0].ui4(), a[1].i4()));
                         });
            }
            return t;
        }();
        return table;
    }

    int32_t Add(uint32_t a, int32_t b) {
        total_ += a;
        return static_cast<int32_t>(total_) + b;
    }

private:
    uint32_t total_ = 0;
};

void DirectCall(benchmark::State& state) {
    BenchControl control;
    for (auto _ : state) {
        benchmark::DoNotOptimize(control.Add(7u, 5));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DirectCall);

void InvokeByDispid(benchmark::State& state) {
    BenchControl control;
    const am::DispId id = static_cast<am::DispId>(state.range(0));
    // An I4 where the row declares UI4: one coercion per call, as callers do.
    const am::Variant args[] = {int32_t{7}, int32_t{5}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(control.invoke(id, am::Kind::Method, am::Args(args)));
    }
}
BENCHMARK(InvokeByDispid)->Arg(1)->Arg(kRows);

void GetIdsOfNames(benchmark::State& state) {
    BenchControl control;
    const std::string name = "member" + std::to_string(kRows);
    for (auto _ : state)
        benchmark::DoNotOptimize(control.getIdsOfNames(name));
}
BENCHMARK(GetIdsOfNames);

}  // namespace

BENCHMARK_MAIN();
