#pragma once
// How long a test waits for work it started before it calls that a hang. Generous on
// purpose: the suite runs on busy two-core machines and under sanitizers, where an import
// takes many times as long as on a quiet one, and a test that passes never waits this long.
inline constexpr int kHangAfterMs = 600'000;
