#include "FilterChain.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace quenlix {

FilterChain::~FilterChain() {
    reset();
}

void FilterChain::reset() {
    avfilter_graph_free(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
}

int FilterChain::build(const char* sourceName, const std::string& sourceArgs,
                       const std::string& chain, int threads) {
    reset();
    graph_ = avfilter_graph_alloc();
    if (!graph_) return AVERROR(ENOMEM);
    graph_->nb_threads = threads;
    const bool audio = std::string(sourceName) == "abuffer";
    const AVFilter* sourceFilter = avfilter_get_by_name(sourceName);
    const AVFilter* sinkFilter = avfilter_get_by_name(audio ? "abuffersink" : "buffersink");
    if (!sourceFilter || !sinkFilter) return AVERROR_FILTER_NOT_FOUND;
    int ret = avfilter_graph_create_filter(&source_, sourceFilter, "in", sourceArgs.c_str(),
                                           nullptr, graph_);
    if (ret < 0) return ret;
    ret = avfilter_graph_create_filter(&sink_, sinkFilter, "out", nullptr, nullptr, graph_);
    if (ret < 0) return ret;

    if (chain.empty()) {
        ret = avfilter_link(source_, 0, sink_, 0);
        if (ret < 0) return ret;
    } else {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (!outputs || !inputs) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return AVERROR(ENOMEM);
        }
        outputs->name = av_strdup("in");
        inputs->name = av_strdup("out");
        if (!outputs->name || !inputs->name) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            return AVERROR(ENOMEM);
        }
        outputs->filter_ctx = source_;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ret = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (ret < 0) return ret;
    }
    return avfilter_graph_config(graph_, nullptr);
}

int FilterChain::push(AVFrame* frame) {
    return av_buffersrc_add_frame_flags(source_, frame, 0);
}

int FilterChain::close(int64_t pts) {
    return av_buffersrc_close(source_, pts, 0);
}

int FilterChain::pull(AVFrame* frame) {
    return av_buffersink_get_frame(sink_, frame);
}

void FilterChain::setFrameSize(int samples) {
    av_buffersink_set_frame_size(sink_, samples);
}

AVRational FilterChain::outputTimeBase() const {
    return av_buffersink_get_time_base(sink_);
}

}  // namespace quenlix
