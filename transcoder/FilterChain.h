#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

namespace quenlix {

// A stream's filters as the conversion's loop sees them: built for the decoded frames as they
// come, built again when those change, frames in and filtered frames out.
class FrameChain {
public:
    FrameChain() = default;
    virtual ~FrameChain() = default;
    FrameChain(const FrameChain&) = delete;
    FrameChain& operator=(const FrameChain&) = delete;

    virtual bool built() const = 0;
    // Whether the chain as built takes frames like `frame` (size, format, sampling, layout).
    virtual bool fits(const AVFrame* frame) const = 0;
    // Builds the chain for frames like `frame`; `fromStart`: the conversion's first chain, which
    // starts the output at 0. Empty, or the line that says why it cannot be built.
    virtual std::string build(const AVFrame* frame, bool fromStart) = 0;
    // Gives a frame to the chain (the frame is moved out).
    virtual int push(AVFrame* frame) = 0;
    // Ends the input at `pts` (the end of the last frame, in the input stream's time base).
    virtual int close(int64_t pts) = 0;
    // Takes the next frame out: 0, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF at the
    // end, else an error.
    virtual int pull(AVFrame* frame) = 0;
    // The time base of the frames pull() gives.
    virtual AVRational outputTimeBase() const = 0;
    // The line for an error that push() or pull() gave.
    virtual std::string failure(int error) const;
};

// Why a filter chain cannot be built from the code its build gave: where the filter library could
// not be loaded, that.
std::string filterSetupFailure(int error);

// One filter graph from a buffer source through a chain of filters to a buffer sink.
class FilterChain {
public:
    FilterChain() = default;
    ~FilterChain();
    FilterChain(const FilterChain&) = delete;
    FilterChain& operator=(const FilterChain&) = delete;

    // Starts loading the filter library in the background where it is loaded late, so that it
    // is ready when the first chain is built.
    static void loadLibrary();
    // Where the filter library could not be loaded, which library and why ("" otherwise).
    static std::string libraryError();

    // Builds the graph: `sourceName` is "buffer" or "abuffer" with `sourceArgs`, `chain` the
    // filters between source and sink ("" for none). Returns 0 or an FFmpeg error code.
    int build(const char* sourceName, const std::string& sourceArgs, const std::string& chain,
              int threads);

    bool built() const { return graph_ != nullptr; }

    // Gives a frame to the graph (the frame is moved out); nullptr ends the stream.
    int push(AVFrame* frame);
    // Ends the stream at `pts` (the end of the last frame, in the source's time base).
    int close(int64_t pts);
    // Takes the next frame out: 0, AVERROR(EAGAIN) when more input is needed, AVERROR_EOF at the
    // end.
    int pull(AVFrame* frame);

    // Audio: every frame taken out has exactly this many samples, except the last.
    void setFrameSize(int samples);
    AVRational outputTimeBase() const;

    void reset();

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

}  // namespace quenlix
