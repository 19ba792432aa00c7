#pragma once

// The page-side measurement of the bridge's round trip, shared by Dorvex's run and the floor's.

#include <string>
#include <string_view>

namespace dorvex::bench {

// The page's clock is coarsened (WebKit gives pages a 1 ms step), far coarser than a round trip, so
// single calls cannot be timed directly. Each call starts at a random point of a clock step (a
// calibrated spin before it), which makes the measured time an unbiased reading of the true one:
// the mean is exact, and for a true survival function S the share of calls measured at k or more
// steps, F(k), is the average of S over the k-th step. S falls, so S(t) <= F(k) * step / (t - (k-1)
// step) within that step and S(t) <= F(k-1) after it; the smallest t where this falls under 1 - p
// is an upper bound of the p-quantile. With a fine clock the bound is the plain quantile.
constexpr std::string_view roundtrip_body = R"JS(
  const shell = window.dorvexShell;
  let step = Infinity;
  for (let i = 0; i < 50; ++i) {
    const a = performance.now();
    let b = a;
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  let reads = 0;
  const calibrated = performance.now();
  while (performance.now() - calibrated < 50) ++reads;
  const readsPerStep = (reads / 50) * step;
  const spin = () => { for (let n = Math.random() * readsPerStep; n > 0; --n) performance.now(); };

  for (let i = 0; i < 200; ++i) await shell.invoke("shell_info");
  const steps = new Uint32Array(CALLS);
  let total = 0;
  for (let i = 0; i < CALLS; ++i) {
    spin();
    const start = performance.now();
    await shell.invoke("shell_info");
    const took = performance.now() - start;
    total += took;
    steps[i] = Math.round(took / step);
  }
  const most = steps.reduce((a, b) => Math.max(a, b), 0);
  const atLeast = new Float64Array(most + 2);
  for (const k of steps) for (let j = 0; j <= k; ++j) atLeast[j] += 1 / CALLS;
  atLeast[0] = 1;
  const bound = (p) => {
    const tail = 1 - p;
    for (let k = 1; k <= most + 1; ++k) {
      if (atLeast[k - 1] <= tail) return (k - 1) * step;
      const t = (k - 1 + atLeast[k] / tail) * step;
      if (t <= k * step) return t;
    }
    return (most + 1) * step;
  };
  return { calls: CALLS, clock_step_ms: step, mean_ms: total / CALLS,
           p50_ms_at_most: bound(0.5), p90_ms_at_most: bound(0.9), p99_ms_at_most: bound(0.99),
           max_ms_at_most: (most + 1) * step };
)JS";

// The body of an async function that makes `calls` measured calls and returns the figures.
inline std::string roundtrip_script(int calls) {
    std::string body(roundtrip_body);
    for (auto at = body.find("CALLS"); at != std::string::npos; at = body.find("CALLS", at)) {
        body.replace(at, 5, std::to_string(calls));
    }
    return body;
}

} // namespace dorvex::bench
