// One mode-table build per object, at a mid geometry (the n-ball builds 16
// Bessel tables by RK4 every time).
#include "ObjectCatalogue.h"
#include "ShapeBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void runBuilds(benchmark::State& state, int shape, double geometry)
{
    static const auto builder = std::make_unique<qor::ShapeBuilder>();
    qor::ModeTableInputs in;
    in.shape = shape;
    in.geometry = geometry;
    in.strikePosition = 0.3;
    in.tune = true;
    in.imperfection = 0.15;
    in.strikeWidth = 0.228;
    in.brightness = qor::MATERIALS[2].bright;
    in.grain = qor::MATERIALS[2].grain;
    qor::ModeTable table;
    for (auto _ : state)
    {
        builder->build(in, table);
        benchmark::DoNotOptimize(table);
    }
    state.SetLabel(qor::SHAPES[in.shape].id);
}

void BM_BuildModeTable(benchmark::State& state)
{
    runBuilds(state, static_cast<int>(state.range(0)), 0.53);
}

// The n-ball at its ends: dimension 1 (longest tables, x0 = 0.5 for the low
// orders) and dimension 8 (orders up to 18).
void BM_BuildBallAtGeometry(benchmark::State& state)
{
    runBuilds(state, 1, static_cast<double>(state.range(0)));
}
} // namespace

BENCHMARK(BM_BuildModeTable)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBallAtGeometry)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
