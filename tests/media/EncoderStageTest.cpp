// The encoder stage the asset writer and the camera share: what reaches the sink, and a reason for
// every failure.
#include "media/EncoderStage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A "null" muxer output: the stage needs a format context for its stream and nothing else.
ff::OutputFormat nullOutput() {
    AVFormatContext* ctx = nullptr;
    avformat_alloc_output_context2(&ctx, nullptr, "null", nullptr);
    return ff::OutputFormat(ctx);
}

ff::Frame picture(int width, int height) {
    ff::Frame f = ff::makeFrame();
    f->format = AV_PIX_FMT_RGB24;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f.get(), 0);
    for (int y = 0; y < height; ++y)
        memset(f->data[0] + y * f->linesize[0], y, size_t(width) * 3);
    return f;
}

ff::Frame sound(int samples, int rate, int format = AV_SAMPLE_FMT_S16) {
    ff::Frame f = ff::makeFrame();
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, 1);
    av_frame_get_buffer(f.get(), 0);
    av_samples_set_silence(f->data, 0, samples, 1, AVSampleFormat(format));
    return f;
}

TEST(EncoderStageTest, PicturesReachTheSinkInOrderEvenWhenTheirTimesRepeat) {
    auto out = nullOutput();
    EncoderStage stage;
    std::vector<int64_t> pts;
    ASSERT_TRUE(stage.openVideo(out.get(), {.width = 63, .height = 48, .frameRate = 10}, [&](AVPacket* p) {
        pts.push_back(p->pts);
        return true;
    })) << stage.error().toStdString();
    EXPECT_EQ(stage.codec()->width, 64);     // made even
    const ff::Frame wide = picture(160, 48); // another shape: fitted inside, black bars
    for (int64_t at : {0, 9000, 9000, 18000})
        ASSERT_TRUE(stage.encodePicture(wide.get(), at));
    ASSERT_TRUE(stage.finish());
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(pts, (std::vector<int64_t>{0, 9000, 9001, 18000}));
}

TEST(EncoderStageTest, SoundIsCutIntoEncoderFramesAndAGapStartsANewRun) {
    auto out = nullOutput();
    EncoderStage stage;
    std::vector<int64_t> pts;
    ASSERT_TRUE(stage.openAudio(out.get(), {48000, 2, 64000}, [&](AVPacket* p) {
        pts.push_back(p->pts);
        return true;
    }));
    const ff::Frame a = sound(1500, 44100); // another rate and layout: resampled
    ASSERT_TRUE(stage.encodeSound(a.get(), 0));
    ASSERT_TRUE(stage.encodeSound(a.get()));        // right after
    ASSERT_TRUE(stage.encodeSound(a.get(), 96000)); // two seconds in: a gap
    ASSERT_TRUE(stage.finish());
    // The encoder stamps packets one frame (its priming) early.
    const int64_t delay = stage.codec()->initial_padding;
    std::sort(pts.begin(), pts.end());
    ASSERT_GE(pts.size(), 5u);
    EXPECT_EQ(pts.front(), -delay);
    // One run of frames from the start, then one from where the gap ends.
    const auto gap = std::find_if(pts.begin(), pts.end(), [&](int64_t t) { return t >= 96000 - delay; });
    ASSERT_NE(gap, pts.end());
    EXPECT_LE(*gap, 96000);
    EXPECT_LT(*(gap - 1), 10000);
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts.begin() + i != gap)
            EXPECT_EQ(pts[i] - pts[i - 1], 1024) << pts[i];
}

TEST(EncoderStageTest, EveryFailureLeavesAReason) {
    auto out = nullOutput();
    struct Case {
        const char* what;
        std::function<bool(EncoderStage&)> run;
        const char* reason;
    };
    const ff::Frame pic = picture(32, 32);
    const ff::Frame noRate = sound(100, 0);
    const Case cases[] = {
        {"a picture before opening", [&](EncoderStage& s) { return s.encodePicture(pic.get(), 0); },
         "The picture encoder is not open."},
        {"sound without a rate",
         [&](EncoderStage& s) {
             return s.openAudio(out.get(), {}, [](AVPacket*) { return true; }) && s.encodeSound(noRate.get());
         },
         "The sound cannot be converted."},
        {"a sink that refuses",
         [&](EncoderStage& s) {
             return s.openVideo(out.get(), {.width = 32, .height = 32}, [](AVPacket*) { return false; }) &&
                    s.encodePicture(pic.get(), 0) && s.finish();
         },
         "The encoded data cannot be written."},
        {"a picture to the sound encoder",
         [&](EncoderStage& s) {
             return s.openAudio(out.get(), {}, [](AVPacket*) { return true; }) &&
                    s.encodePicture(pic.get(), 0);
         },
         "The picture encoder is not open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderStage stage;
        EXPECT_FALSE(c.run(stage));
        EXPECT_EQ(stage.error().toStdString(), c.reason);
        // After a failure the stage refuses further work, with the first reason kept.
        EXPECT_FALSE(stage.encodePicture(pic.get(), 1));
        EXPECT_EQ(stage.error().toStdString(), c.reason);
    }
}

} // namespace
