/*
 * Runs a libavfilter graph that takes decoded frames in at a buffer source and gives filtered
 * frames out at a buffer sink. Library functions are called through a table of pointers, filled
 * either from the linked library or, with QUENLIX_LATE_AVFILTER, by loading it on a background
 * thread that all chains share. build() waits for that table and sets up the graph; push(),
 * close(), pull(), setFrameSize() and outputTimeBase() use the table and the graph unchecked, so
 * they need a successful build() first. If loading fails, build() returns an error code and
 * libraryError() holds the reason.
 */
#include "FilterChain.h"

#include "InputMedia.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/version.h>
}

#if QUENLIX_LATE_AVFILTER
#include <dlfcn.h>

#include <future>
#include <mutex>
#include <system_error>
#endif

#include <string>

namespace quenlix {

namespace {

// The filter library's functions this unit uses. Where the build asks for it, the library is
// loaded on the first conversion instead of at start: it and the libraries it needs take a good
// part of the start-up time, which describing a file would otherwise pay for nothing.
struct FilterApi {
    // Each type is taken from the library's own header, so calls through the table are checked by
    // the compiler like direct ones.
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_link) link = nullptr;
    decltype(&avfilter_inout_alloc) inoutAlloc = nullptr;
    decltype(&avfilter_inout_free) inoutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) parse = nullptr;
    decltype(&avfilter_graph_config) config = nullptr;
    decltype(&av_buffersrc_add_frame_flags) addFrame = nullptr;
    decltype(&av_buffersrc_close) closeSource = nullptr;
    decltype(&av_buffersink_get_frame) getFrame = nullptr;
    decltype(&av_buffersink_set_frame_size) setFrameSize = nullptr;
    decltype(&av_buffersink_get_time_base) timeBase = nullptr;
};

#if QUENLIX_LATE_AVFILTER
template <typename T>
bool bind(void* library, const char* name, T& target) {
    target = reinterpret_cast<T>(dlsym(library, name));
    return target != nullptr;
}

// Set by loadApi where it fails; read only after it has returned.
std::string& loadError() {
    static std::string text;
    return text;
}

FilterApi* loadApi() {
    // The major version of the headers is part of the name, because another major version may have
    // different structures and signatures.
    const std::string name = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
    // RTLD_NOW resolves the library's symbols here, so that an unresolved one is reported as a
    // load failure instead of ending the program in the middle of a conversion.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        loadError() =
            "the library " + name + " cannot be loaded (" + (why ? why : "no reason given") + ")";
        return nullptr;
    }
    static FilterApi api;
    // The chain stops at the first function not found, so the dlerror() text read below is about
    // that one.
    const bool complete = bind(library, "avfilter_graph_alloc", api.graphAlloc) &&
                          bind(library, "avfilter_graph_free", api.graphFree) &&
                          bind(library, "avfilter_get_by_name", api.getByName) &&
                          bind(library, "avfilter_graph_create_filter", api.createFilter) &&
                          bind(library, "avfilter_link", api.link) &&
                          bind(library, "avfilter_inout_alloc", api.inoutAlloc) &&
                          bind(library, "avfilter_inout_free", api.inoutFree) &&
                          bind(library, "avfilter_graph_parse_ptr", api.parse) &&
                          bind(library, "avfilter_graph_config", api.config) &&
                          bind(library, "av_buffersrc_add_frame_flags", api.addFrame) &&
                          bind(library, "av_buffersrc_close", api.closeSource) &&
                          bind(library, "av_buffersink_get_frame", api.getFrame) &&
                          bind(library, "av_buffersink_set_frame_size", api.setFrameSize) &&
                          bind(library, "av_buffersink_get_time_base", api.timeBase);
    // The library stays loaded to the end: frames it made may outlive any one chain.
    if (!complete) {
        const char* why = dlerror();
        loadError() = "the library " + name + " lacks a function the encoder needs (" +
                      (why ? why : "no reason given") + ")";
        return nullptr;
    }
    return &api;
}
#else
FilterApi* loadApi() {
    // The values are matched by position and must stay in the order of FilterApi's fields.
    static FilterApi api{avfilter_graph_alloc,
                         avfilter_graph_free,
                         avfilter_get_by_name,
                         avfilter_graph_create_filter,
                         avfilter_link,
                         avfilter_inout_alloc,
                         avfilter_inout_free,
                         avfilter_graph_parse_ptr,
                         avfilter_graph_config,
                         av_buffersrc_add_frame_flags,
                         av_buffersrc_close,
                         av_buffersink_get_frame,
                         av_buffersink_set_frame_size,
                         av_buffersink_get_time_base};
    return &api;
}
#endif

#if QUENLIX_LATE_AVFILTER
// Loading the library and the ones it needs takes tens of milliseconds of one core. It runs on a
// thread of its own from the start of a conversion, while the input is opened and the first
// pictures are decoded; the first filter chain waits for it only if it has not finished yet.
struct Loader {
    std::once_flag started;
    // Shared, because get() on a plain future works only once.
    std::shared_future<FilterApi*> api;
};

Loader& loader() {
    static Loader instance;
    return instance;
}

// May be called any number of times and from several threads: call_once lets one caller start the
// load, and the others return once `api` has been set.
void startLoading() {
    Loader& l = loader();
    std::call_once(l.started, [&l] {
        try {
            // Without launch::async the work could be put off until get(), and nothing would run
            // in the background.
            l.api = std::async(std::launch::async, loadApi).share();
        } catch (const std::system_error&) {
            // No thread to spare: load here and now.
            std::promise<FilterApi*> loaded;
            loaded.set_value(loadApi());
            l.api = loaded.get_future().share();
        }
    });
}

FilterApi* waitForApi() {
    // Makes the wait work even if nobody asked for early loading; get() on a future that was never
    // set is undefined.
    startLoading();
    return loader().api.get();
}
#else
void startLoading() {}
FilterApi* waitForApi() {
    return loadApi();
}
#endif

// Nullptr when the filter library cannot be loaded.
const FilterApi* filterApi() {
    // The outcome is kept for the whole run, a failure included: after a failed load, later calls
    // get nullptr again without another try.
    static const FilterApi* api = waitForApi();
    return api;
}

}  // namespace

std::string FrameChain::failure(int error) const {
    return "Filtering failed: " + errorText(error);
}

// build() gives the same code for a missing library as for a missing filter, so the library is
// asked first and the code is explained only if it did load.
std::string filterSetupFailure(int error) {
    const std::string missing = FilterChain::libraryError();
    return missing.empty() ? errorText(error) : missing;
}

void FilterChain::loadLibrary() {
    startLoading();
}

std::string FilterChain::libraryError() {
#if QUENLIX_LATE_AVFILTER
    // filterApi() waits for the loading thread, so the text is read after that thread has finished
    // writing it. This also means that the call can block, or start the load itself.
    if (!filterApi()) return loadError();
#endif
    return {};
}

FilterChain::~FilterChain() {
    reset();
}

void FilterChain::reset() {
    // A graph exists only if the library was loaded, so the table needs no check here. Freeing the
    // graph also frees its filters and sets graph_ to nullptr; the other two pointers are borrowed
    // from it and must be cleared with it.
    if (graph_) filterApi()->graphFree(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
}

int FilterChain::build(const char* sourceName, const std::string& sourceArgs,
                       const std::string& chain, int threads) {
    // A chain may be built again with other arguments; the old graph, and any frames still inside
    // it, are dropped.
    reset();
    const FilterApi* f = filterApi();
    if (!f) return AVERROR_FILTER_NOT_FOUND;
    graph_ = f->graphAlloc();
    if (!graph_) return AVERROR(ENOMEM);
    // Has to be set before the first filter is added; 0 lets the library choose the number.
    graph_->nb_threads = threads;
    const bool audio = std::string(sourceName) == "abuffer";
    const AVFilter* sourceFilter = f->getByName(sourceName);
    const AVFilter* sinkFilter = f->getByName(audio ? "abuffersink" : "buffersink");
    if (!sourceFilter || !sinkFilter) return AVERROR_FILTER_NOT_FOUND;
    int ret = f->createFilter(&source_, sourceFilter, "in", sourceArgs.c_str(), nullptr, graph_);
    if (ret < 0) return ret;
    ret = f->createFilter(&sink_, sinkFilter, "out", nullptr, nullptr, graph_);
    if (ret < 0) return ret;

    if (chain.empty()) {
        ret = f->link(source_, 0, sink_, 0);
        if (ret < 0) return ret;
    } else {
        // The names are from the side of the text being parsed: `outputs` is the open output of
        // the source, which feeds the chain's first filter, and `inputs` is the open input of the
        // sink, which takes from its last.
        AVFilterInOut* outputs = f->inoutAlloc();
        AVFilterInOut* inputs = f->inoutAlloc();
        if (!outputs || !inputs) {
            f->inoutFree(&outputs);
            f->inoutFree(&inputs);
            return AVERROR(ENOMEM);
        }
        // The names must be allocated with FFmpeg's allocator, because freeing the entries frees
        // them too.
        outputs->name = av_strdup("in");
        inputs->name = av_strdup("out");
        if (!outputs->name || !inputs->name) {
            f->inoutFree(&outputs);
            f->inoutFree(&inputs);
            return AVERROR(ENOMEM);
        }
        outputs->filter_ctx = source_;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ret = f->parse(graph_, chain.c_str(), &inputs, &outputs, nullptr);
        // Parsing leaves in both pointers whatever was not linked, so they are freed on success
        // and on failure alike.
        f->inoutFree(&inputs);
        f->inoutFree(&outputs);
        if (ret < 0) return ret;
    }
    // Comes last, since it checks that all pads are linked and settles the formats between the
    // filters.
    return f->config(graph_, nullptr);
}

int FilterChain::push(AVFrame* frame) {
    // With no flags the source takes over the frame's reference and leaves the caller's frame
    // blank, ready for reuse.
    return filterApi()->addFrame(source_, frame, 0);
}

int FilterChain::close(int64_t pts) {
    return filterApi()->closeSource(source_, pts, 0);
}

int FilterChain::pull(AVFrame* frame) {
    return filterApi()->getFrame(sink_, frame);
}

// The size belongs to the present sink. A new build() makes a new sink, so it has to be set again
// after each one.
void FilterChain::setFrameSize(int samples) {
    filterApi()->setFrameSize(sink_, samples);
}

// Settled when the graph is configured, and the filters may make it differ from the time base
// given to the source.
AVRational FilterChain::outputTimeBase() const {
    return filterApi()->timeBase(sink_);
}

}  // namespace quenlix
