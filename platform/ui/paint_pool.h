// Qt's raster painter and its smooth image scaler cut a large paint (more
// than about 96 lines of spans, a picture of more than 128K pixels) into
// parts for the threads of Qt's global pool and wait for every part. The
// pool makes its threads on demand, on the painting thread, and lets an
// idle one end after 30 s; when the system refuses a new one, its part never
// runs, the painting thread waits for ever, and so does the application's
// end, which waits for the pool.
//
// So the pool's threads are made once, before the first window, and kept
// for the life of the process: a paint then always finds its threads and
// never asks for a new one. Nothing else runs on the global pool (a long job
// there would hold every paint that waits behind it).
#pragma once

namespace platform::ui {

// Makes the global pool's threads and keeps them, without waiting for any
// of them; true once they all exist (at once on later calls). False when
// the system refused the thread asked for first: the pool was left as it
// was, and a later call tries again. A pool thread refused after that is
// lost inside Qt's pool with its job, and the application's end waits for
// it for ever: a program calls this while a refusal ends the program
// (platform/thread_guard). Call it on the GUI thread before windows are
// made.
bool KeepPaintPoolThreads();

// True once KeepPaintPoolThreads succeeded.
bool PaintPoolThreadsKept();

}  // namespace platform::ui
