// Measurements shared by the benchmark's bridge pages (the online one and the local one). Times
// come from performance.now() in the page: they cover the whole round trip as the page sees it.
(function () {
  'use strict';

  // `call` returns a promise; `expect` says whether its outcome is the expected one. Every outcome
  // is kept as 'resolved:<value>' or 'rejected:<text>'.
  function settle(promise) {
    const text = (v) => (typeof v === 'string' ? v : JSON.stringify(v));
    return promise.then((v) => 'resolved:' + text(v), (e) => 'rejected:' + text(e));
  }

  function within(promise, ms) {
    return Promise.race([promise, new Promise((r) => setTimeout(() => r('timeout'), ms))]);
  }

  // The page's clock ticks in whole milliseconds here, so besides each call's own time the
  // calls are also timed in blocks of ten, which gives their average to a tenth of that.
  async function sequential(call, expected, count, warmup) {
    for (let i = 0; i < warmup; i++) await settle(call());
    const latencies = [];
    const blocks = [];
    let wrong = 0;
    let example = '';
    const start = performance.now();
    let blockStart = start;
    for (let i = 0; i < count; i++) {
      const callStart = performance.now();
      const outcome = await settle(call());
      const end = performance.now();
      latencies.push(end - callStart);
      if ((i + 1) % 10 === 0) {
        blocks.push((end - blockStart) / 10);
        blockStart = end;
      }
      if (outcome !== expected) {
        wrong++;
        example = outcome;
      }
    }
    const total = performance.now() - start;
    return { count, wrong, example, total_ms: total, latencies_ms: latencies, block_ms: blocks };
  }

  async function inFlight(call, expected, count, limitMs) {
    const start = performance.now();
    const all = Array.from({ length: count }, () => settle(call()));
    const outcomes = await within(Promise.all(all), limitMs);
    const elapsed = performance.now() - start;
    if (outcomes === 'timeout') return { count, settled: false, elapsed_ms: elapsed, wrong: count };
    const wrongOnes = outcomes.filter((o) => o !== expected);
    return {
      count,
      settled: true,
      elapsed_ms: elapsed,
      wrong: wrongOnes.length,
      example: wrongOnes[0] || '',
    };
  }

  // `forge` sends one request with a made-up bridge key; then a normal call must still answer.
  async function flood(forge, call, expected, count, limitMs) {
    const start = performance.now();
    const forged = [];
    for (let i = 0; i < count; i++) {
      forged.push(forge().then((r) => 'answered:' + r.status, () => 'no-answer'));
    }
    const sent = performance.now();
    // A normal command sent right behind the flood, while it is still being handled.
    const during = await within(settle(call()), limitMs);
    const duringMs = performance.now() - sent;
    const outcomes = await within(Promise.all(forged), limitMs);
    const floodMs = performance.now() - start;
    const after = [];
    for (let i = 0; i < 20; i++) {
      const t = performance.now();
      const outcome = await within(settle(call()), limitMs);
      after.push(outcome === expected ? performance.now() - t : -1);
    }
    return {
      count,
      send_ms: sent - start,
      settled: outcomes !== 'timeout',
      settle_ms: floodMs,
      answered: outcomes === 'timeout' ? -1 : outcomes.filter((o) => o !== 'no-answer').length,
      during_ok: during === expected,
      during_outcome: during,
      during_ms: duringMs,
      after_ms: after,
    };
  }

  window.ovBench = { settle, within, sequential, inFlight, flood };
})();
