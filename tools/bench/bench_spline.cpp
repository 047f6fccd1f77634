// bench_spline: spline() and the CURVE_SAMPLES evaluations of one drawn curve over 2,000
// nodes (splint_bracket_all, as the profile editor draws it; and splint_bracket one call
// at a time), beside GSL's natural cubic spline (gsl_spline_init and as many
// gsl_spline_eval calls with an accelerator) over the same nodes and positions. They
// take turns; each time is the median of the runs, and the ratio is ours / GSL's. The
// two evaluations of ours must agree to the bit, or the benchmark fails.
//
//   bench_spline [--nodes N] [--runs N]
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "profile/profile_editor.h"
#include "section/spline.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The sum of a curve's values. A function of its own keeps the running sum in a register;
// inline, beside the timer's calls, it lives in memory, and its chain of loads and stores
// (several times the additions) would be timed with the evaluation.
[[gnu::noinline]] double value_sum(const std::vector<CurveSample>& samples) {
  double sum = 0;
  for (const CurveSample& s : samples) sum += s.value;
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  int nodes = 2000, runs = 2001;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      std::puts("Usage: bench_spline [--nodes N] [--runs N]");
      return 0;
    }
    if (i + 1 < argc && !std::strcmp(argv[i], "--nodes"))
      nodes = std::atoi(argv[++i]);
    else if (i + 1 < argc && !std::strcmp(argv[i], "--runs"))
      runs = std::atoi(argv[++i]);
    else {
      std::fputs("Usage: bench_spline [--nodes N] [--runs N]\n", stderr);
      return 2;
    }
  }
  if (nodes < 3 || nodes > 32767 || runs < 1) {
    std::fputs("bench_spline: 3..32767 nodes and at least one run\n", stderr);
    return 2;
  }

  // A profile's crossings: increasing positions, Z stepping a level up or down.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> gap(0.0005f, 0.004f);
  std::uniform_int_distribution<int> step(-1, 1);
  std::vector<float> xa(nodes), ya(nodes), y2(nodes), work(nodes), xs(CURVE_SAMPLES);
  float x = 10.0f, z = 500.0f;
  for (int i = 0; i < nodes; ++i) {
    xa[i] = x;
    ya[i] = z;
    x += gap(rng);
    z += 25.0f * static_cast<float>(step(rng));
  }
  for (int j = 0; j < CURVE_SAMPLES; ++j) {
    xs[j] = xa[0] + (xa[nodes - 1] - xa[0]) * static_cast<float>(j) / (CURVE_SAMPLES - 1);
  }
  std::vector<double> dx(xa.begin(), xa.end()), dy(ya.begin(), ya.end()), dxs(xs.begin(), xs.end());
  gsl_set_error_handler_off();
  gsl_spline* gs = gsl_spline_alloc(gsl_interp_cspline, static_cast<std::size_t>(nodes));
  gsl_interp_accel* acc = gsl_interp_accel_alloc();

  std::vector<double> ours, single, theirs;
  std::vector<CurveSample> samples(CURVE_SAMPLES);
  std::vector<float> values(CURVE_SAMPLES);
  double sum_ours = 0, sum_single = 0, sum_theirs = 0;
  const auto n = static_cast<std::int16_t>(nodes);
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    spline(xa.data(), ya.data(), n, y2.data(), work.data(), NATURAL_FLEX);
    splint_bracket_all(xa.data(), ya.data(), y2.data(), n, xs.data(), CURVE_SAMPLES,
                       samples.data(), 25.0f);
    sum_ours += value_sum(samples);
    ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

    t0 = Clock::now();
    spline(xa.data(), ya.data(), n, y2.data(), work.data(), NATURAL_FLEX);
    for (int j = 0; j < CURVE_SAMPLES; ++j) {
      float dist = 0;
      splint_bracket(xa.data(), ya.data(), y2.data(), n, xs[j], values[j], dist, 25.0f);
      sum_single += values[j];
    }
    single.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    for (int j = 0; j < CURVE_SAMPLES; ++j) {
      if (std::memcmp(&values[j], &samples[j].value, sizeof(float)) != 0) {
        std::fprintf(stderr, "bench_spline: sample %d differs\n", j);
        return 1;
      }
    }

    t0 = Clock::now();
    gsl_interp_accel_reset(acc);
    gsl_spline_init(gs, dx.data(), dy.data(), static_cast<std::size_t>(nodes));
    for (int j = 0; j < CURVE_SAMPLES; ++j) sum_theirs += gsl_spline_eval(gs, dxs[j], acc);
    theirs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  gsl_interp_accel_free(acc);
  gsl_spline_free(gs);

  const double a = median(ours), s1 = median(single), b = median(theirs);
  std::printf("%d nodes, %d evaluations, %d runs (medians)\n", nodes, CURVE_SAMPLES, runs);
  std::printf("spline + splint_bracket_all  %8.2f us\n", a);
  std::printf("spline + splint_bracket      %8.2f us   (one call a sample)\n", s1);
  std::printf("gsl_spline (cspline)         %8.2f us\n", b);
  std::printf("ratio ours / GSL             %8.2f   (one call a sample: %.2f)\n", a / b, s1 / b);
  // The sums keep the loops from being optimised away; they agree to a few units.
  std::printf("curve sums                   %.1f / %.1f / %.1f\n", sum_ours / runs,
              sum_single / runs, sum_theirs / runs);
  return 0;
}
