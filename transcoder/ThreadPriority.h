#pragma once

#include <functional>

namespace quenlix {

// How much lower the encoding side of a conversion runs than its decoding, in nice steps, where
// the decoding is the longer work (see encodingYieldsToDecoding).
inline constexpr int kEncodingNiceness = 10;

// Whether the threads that encode (the encoding thread and the encoder's own threads) should
// yield the processor to the decoder's. A decoder that threads over frames keeps its threads
// waiting for each other's rows: when it is the longer work, every moment another thread takes
// from a runnable decoder thread lengthens the whole conversion, while the encoding catches up in
// the decoder's waits anyway. That holds when the source's pixels per second outnumber the
// output's by `kDecodingLeads` or more (decoding H.264 or HEVC costs about a twelfth of what
// encoding H.264 does, per pixel) and the encoder threads on its own (an encoder that does not
// keeps its thread busy between pictures and is the longer work itself).
inline constexpr double kDecodingLeads = 12.0;
bool encodingYieldsToDecoding(bool encoderThreads, double sourcePixelsPerSecond,
                              double outputPixelsPerSecond);

// Lowers the calling thread's priority by `steps` nice steps (to the lowest at most). Threads it
// starts afterwards inherit the lower priority. Only the calling thread is affected on Linux,
// where each thread has its own nice value; elsewhere nothing happens. A thread cannot raise its
// priority again without privileges, so this is for threads that stay lower for good. Returns
// whether the priority is now lower.
bool lowerThreadPriority(int steps);

// Runs `work` on a thread of its own whose priority is `steps` lower, and waits for it: what
// `work` starts (an encoder's threads) keeps that priority, the calling thread keeps its own.
// With `steps` 0, `work` runs on the calling thread.
void runAtLowerPriority(int steps, const std::function<void()>& work);

}  // namespace quenlix
