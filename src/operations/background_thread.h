#pragma once
// Thread priority for the threads that do the operations' work. Free of widgets, so that the
// import's widget-free sources can use it too.

namespace ops {

// Puts the calling thread below the UI thread in the system's scheduling, so that on a busy
// machine the window gets the processor first whenever it has something to do. For the
// threads that do the operations' work.
void runInBackground();

}  // namespace ops
