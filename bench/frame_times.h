/*
 * Collects durations in the order they were added and answers counts, percentiles and means from
 * them, or 0 when there are none.
 */
#pragma once

// Times of single frames in milliseconds and their percentiles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

class FrameTimes {
 public:
  void add(double ms) { _ms.push_back(ms); }
  void addAll(const FrameTimes& other) { _ms.insert(_ms.end(), other._ms.begin(), other._ms.end()); }
  double count() const { return double(_ms.size()); }
  double countOver(double ms) const {
    return double(std::count_if(_ms.begin(), _ms.end(), [ms](double frame) { return frame > ms; }));
  }

  // Times the work as one frame and as the benchmark's manual iteration time.
  template <typename Work>
  void time(benchmark::State& state, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The library wants seconds and the list holds milliseconds. The benchmark must be registered
    // with UseManualTime for this value to count.
    state.SetIterationTime(elapsed.count());
    add(elapsed.count() * 1000);
  }

  double percentile(double q) const {
    std::vector<double> sorted = _ms;
    std::sort(sorted.begin(), sorted.end());
    // Takes q from 0 to 1 and rounds the index down: with ten frames, 0.95 gives 8.55, so the
    // ninth smallest.
    return sorted.empty() ? 0.0 : sorted[std::size_t(q * double(sorted.size() - 1))];
  }

  double meanOf(std::size_t from, std::size_t to) const {
    // The range excludes to.
    to = std::min(to, _ms.size());
    return from >= to ? 0 : std::accumulate(_ms.begin() + from, _ms.begin() + to, 0.0) / double(to - from);
  }

 private:
  std::vector<double> _ms;
};
