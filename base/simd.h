#pragma once
// Whether the SSE2 paths are built. They are on every x86-64 processor; a build with
// KORVELA_PORTABLE takes the plain paths that other processors run, so that a test round
// can hold those to the same results.
#if defined(__SSE2__) && !defined(KORVELA_PORTABLE)
#define KORVELA_SSE2 1
#endif
