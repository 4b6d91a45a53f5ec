#pragma once

// Reports each figure beside its target. Once all are reported, MISS counts
// 1 when any figure is over its target, and the label names them; the
// figures stay printed, which a benchmark skipped with an error would hide.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

class BenchTargets {
 public:
  explicit BenchTargets(benchmark::State& state) : _state(state) {}
  BenchTargets(const BenchTargets&) = delete;
  BenchTargets& operator=(const BenchTargets&) = delete;

  void report(const std::string& name, double figure, double target) {
    _state.counters[name] = figure;
    _state.counters[name + "_target"] = target;
    if (figure > target) _missed.push_back(name);
  }

  ~BenchTargets() {
    _state.counters["MISS"] = _missed.empty() ? 0 : 1;
    if (_missed.empty()) return;
    std::string text = "missed:";
    for (const std::string& name : _missed) text += " " + name;
    _state.SetLabel(text);
  }

 private:
  benchmark::State& _state;
  std::vector<std::string> _missed;
};
