#include "playback/FFmpegAudioFormat.h"
#include "app/ThreadStart.h"

#include <atomic>
#include <mutex>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zentrel::playback
{
    namespace
    {
        // Only the containers of the formats a reader is registered for; anything else FFmpeg
        // might guess from stray bytes is left to the other readers or refused.
        bool isAcceptedContainer (const AVInputFormat* format, const juce::StringArray& accepted)
        {
            if (format == nullptr || format->name == nullptr)
                return false;

            for (auto& name : juce::StringArray::fromTokens (format->name, ",", ""))
                if (accepted.contains (name))
                    return true;
            return false;
        }

        int readFromStream (void* opaque, uint8_t* buffer, int size)
        {
            auto* stream = static_cast<juce::InputStream*> (opaque);
            const int got = stream->read (buffer, size);
            return got > 0 ? got : AVERROR_EOF;
        }

        int64_t seekInStream (void* opaque, int64_t offset, int whence)
        {
            auto* stream = static_cast<juce::InputStream*> (opaque);
            whence &= ~AVSEEK_FORCE;

            if (whence == AVSEEK_SIZE)
                return stream->getTotalLength();

            juce::int64 target = offset;
            if (whence == SEEK_CUR)
                target = stream->getPosition() + offset;
            else if (whence == SEEK_END)
            {
                const auto total = stream->getTotalLength();
                if (total < 0)
                    return -1;
                target = total + offset;
            }

            return stream->setPosition (target) ? stream->getPosition() : -1;
        }

        using StreamOpener = std::function<std::unique_ptr<juce::InputStream>()>;

        // What a reader and the thread that counts its length share: plain values, so that either
        // may go first.
        class Count : public LengthCount
        {
        public:
            juce::int64 getCountedLength() const override { return counted.load(); }

            void whenCounted (std::function<void (juce::int64)> then) override
            {
                std::unique_lock<std::mutex> l (lock);
                if (! over)
                {
                    waiting.push_back (std::move (then));
                    return;
                }
                const auto samples = counted.load();
                l.unlock();
                if (samples >= 0)
                    then (samples);
            }

            // The counting thread: the count has ended with `samples`, or was stopped (below 0).
            void finish (juce::int64 samples)
            {
                std::vector<std::function<void (juce::int64)>> toCall;
                {
                    const std::lock_guard<std::mutex> l (lock);
                    if (samples >= 0)
                        counted.store (samples);
                    over = true;
                    toCall.swap (waiting);
                }
                if (samples >= 0)
                    for (auto& then : toCall)
                        then (samples);
            }

            std::atomic<bool> stopped { false };   // its reader has gone

        private:
            std::atomic<juce::int64> counted { -1 };
            std::mutex lock;
            bool over = false;
            std::vector<std::function<void (juce::int64)>> waiting;
        };

        // The demuxer of a stream read through a juce::InputStream; closes what it opened.
        struct Demuxer
        {
            ~Demuxer()
            {
                av_packet_free (&packet);
                if (format != nullptr)
                    avformat_close_input (&format);
                if (io != nullptr)
                {
                    av_freep (&io->buffer);
                    avio_context_free (&io);
                }
            }

            // Opens `input` as `container` (FFmpeg guesses when it is null).
            bool open (juce::InputStream& input, const AVInputFormat* container)
            {
                constexpr int ioBufferSize = 32768;
                auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));
                if (ioBuffer == nullptr)
                    return false;

                io = avio_alloc_context (ioBuffer, ioBufferSize, 0, &input, readFromStream, nullptr, seekInStream);
                if (io == nullptr)
                {
                    av_free (ioBuffer);
                    return false;
                }

                format = avformat_alloc_context();
                if (format == nullptr)
                    return false;
                format->pb = io;
                format->flags |= AVFMT_FLAG_CUSTOM_IO;

                if (avformat_open_input (&format, nullptr, container, nullptr) < 0)
                {
                    format = nullptr; // freed by FFmpeg on failure
                    return false;
                }
                packet = av_packet_alloc();
                return packet != nullptr;
            }

            // The length of stream `index` in its time base: the durations of all its packets
            // from where the demuxer is, to the end. Stops early (below 0) when `stop` is set.
            juce::int64 countPackets (int index, const std::atomic<bool>* stop = nullptr)
            {
                juce::int64 total = 0;
                while (av_read_frame (format, packet) >= 0)
                {
                    if (packet->stream_index == index && packet->duration > 0)
                        total += packet->duration;
                    av_packet_unref (packet);
                    if (stop != nullptr && stop->load())
                        return -1;
                }
                return total;
            }

            AVIOContext* io = nullptr;
            AVFormatContext* format = nullptr;
            AVPacket* packet = nullptr;
        };

        // Counts the length of the file that `openStream` opens, in samples at `rate`; below 0 when
        // it cannot be counted or the count was stopped.
        juce::int64 countLength (const Count& count, const StreamOpener& openStream, const AVInputFormat* container, int rate)
        {
            auto input = openStream != nullptr ? openStream() : nullptr;
            if (input == nullptr || count.stopped.load())
                return -1;

            Demuxer demuxer;
            if (! demuxer.open (*input, container) || avformat_find_stream_info (demuxer.format, nullptr) < 0)
                return -1;
            const int index = av_find_best_stream (demuxer.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            if (index < 0)
                return -1;
            const auto total = demuxer.countPackets (index, &count.stopped);
            if (total <= 0)
                return -1;
            return av_rescale_q (total, demuxer.format->streams[index]->time_base, AVRational { 1, rate });
        }

        class FFmpegReader : public juce::AudioFormatReader
        {
        public:
            FFmpegReader (juce::InputStream* fileStream, const juce::StringArray& containers, StreamOpener opener)
                : juce::AudioFormatReader (fileStream, "FFmpeg"), acceptedContainers (containers), openerForCount (std::move (opener))
            {
                usesFloatingPointData = true;
                ok = open();
            }

            ~FFmpegReader() override
            {
                // The count may be in a read: it stops after it, on its own, with its own file.
                if (count != nullptr)
                    count->stopped = true;
                swr_free (&resampler);
                av_frame_free (&frame);
                avcodec_free_context (&codec);
                // The demuxer goes after this, as a member.
            }

            bool isOk() const { return ok; }

            std::shared_ptr<LengthCount> getCount() const { return count; }

            // Takes the counted length over into lengthInSamples once the count has ended; true
            // when the length is final (given by the header, or counted). Only on the thread that
            // reads the reader, or holds it while nothing reads it.
            bool takeCountedLength()
            {
                if (count == nullptr || lengthCounted)
                    return true;
                const auto counted = count->getCountedLength();
                if (counted <= 0)
                    return false;
                lengthInSamples = counted;
                lengthCounted = true;
                return true;
            }

            bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples) override
            {
                auto* const* dest = reinterpret_cast<float* const*> (destChannels);
                int tries = 0;

                takeCountedLength();

                // Past the length the stream may still hold codec padding: that is silence here.
                if (startSampleInFile + numSamples > lengthInSamples)
                {
                    const auto inside = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);
                    clearOut (dest, numDestChannels, startOffsetInDestBuffer + inside, numSamples - inside);
                    numSamples = inside;
                }

                while (numSamples > 0)
                {
                    const auto fifoEnd = fifoStart + fifoCount;

                    if (startSampleInFile >= fifoStart && startSampleInFile < fifoEnd)
                    {
                        const int offset = (int) (startSampleInFile - fifoStart);
                        const int n = juce::jmin (numSamples, fifoCount - offset);
                        copyOut (dest, numDestChannels, startOffsetInDestBuffer, offset, n);
                        startOffsetInDestBuffer += n;
                        startSampleInFile += n;
                        numSamples -= n;
                        continue;
                    }

                    // Far behind or far ahead of what was decoded last: jump there.
                    const bool needSeek = startSampleInFile < fifoStart
                                       || startSampleInFile > fifoEnd + (juce::int64) sampleRate * 2;

                    if (needSeek)
                    {
                        if (++tries > 2)
                            break;
                        seekTo (startSampleInFile);
                    }

                    if (! decodeNextFrame())
                        break;

                    // A seek can land after the wanted sample; what lies before it is silence.
                    if (startSampleInFile < fifoStart)
                    {
                        const int gap = (int) juce::jmin ((juce::int64) numSamples, fifoStart - startSampleInFile);
                        clearOut (dest, numDestChannels, startOffsetInDestBuffer, gap);
                        startOffsetInDestBuffer += gap;
                        startSampleInFile += gap;
                        numSamples -= gap;
                    }
                }

                if (numSamples > 0)
                    clearOut (dest, numDestChannels, startOffsetInDestBuffer, numSamples);

                return true;
            }

        private:
            bool open()
            {
                if (! demuxer.open (*input, nullptr))
                    return false;
                format = demuxer.format;
                packet = demuxer.packet;

                if (! isAcceptedContainer (format->iformat, acceptedContainers))
                    return false;

                if (avformat_find_stream_info (format, nullptr) < 0)
                    return false;

                const AVCodec* decoder = nullptr;
                streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
                if (streamIndex < 0 || decoder == nullptr)
                    return false;

                stream = format->streams[streamIndex];
                codec = avcodec_alloc_context3 (decoder);
                if (codec == nullptr || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
                    return false;
                if (avcodec_open2 (codec, decoder, nullptr) < 0)
                    return false;

                if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
                    return false;

                sampleRate = codec->sample_rate;
                numChannels = (unsigned int) codec->ch_layout.nb_channels;
                bitsPerSample = 32;

                if (swr_alloc_set_opts2 (&resampler, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate,
                                         &codec->ch_layout, codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0
                    || swr_init (resampler) < 0)
                    return false;

                frame = av_frame_alloc();
                if (frame == nullptr)
                    return false;

                lengthInSamples = findLength();
                seekTo (0);

                // A file whose headers look right but whose first frame does not decode is not
                // audio: refuse it now rather than play silence or noise.
                return lengthInSamples > 0 && decodeNextFrame();
            }

            juce::int64 streamStart() const
            {
                return stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            }

            juce::int64 findLength()
            {
                const AVRational perSample { 1, (int) sampleRate };

                // A raw stream without an index only has an estimate from its bit rate.
                if (format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
                {
                    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                        return av_rescale_q (stream->duration, stream->time_base, perSample);
                    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
                        return av_rescale_q (format->duration, AVRational { 1, AV_TIME_BASE }, perSample);
                }

                // Counting it reads the whole file, which takes a while for a long one (and longer
                // on a slow disk): the reader opens with the estimate, and the count runs beside it.
                juce::int64 estimate = -1;
                if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
                    estimate = av_rescale_q (format->duration, AVRational { 1, AV_TIME_BASE }, perSample);
                else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                    estimate = av_rescale_q (stream->duration, stream->time_base, perSample);
                if (estimate > 0 && startCount (estimate))
                    return estimate;

                // No estimate, no second look at the file (a stream in memory) or no thread: counted
                // here.
                return av_rescale_q (demuxer.countPackets (streamIndex), stream->time_base, perSample);
            }

            bool startCount (juce::int64 estimate)
            {
                if (openerForCount == nullptr)
                    return false;
                auto shared = std::make_shared<Count>();
                const bool started = zentrel::app::startDetachedThread (
                    [shared, openStream = openerForCount, container = format->iformat, rate = (int) sampleRate, estimate]
                    {
                        juce::Thread::setCurrentThreadName ("Length count");
                        const auto counted = countLength (*shared, openStream, container, rate);
                        shared->finish (shared->stopped.load() ? -1 : counted > 0 ? counted : estimate);
                    });
                if (started)
                    count = std::move (shared);
                return started;
            }

            void seekTo (juce::int64 sample)
            {
                const auto ts = av_rescale_q (sample, AVRational { 1, (int) sampleRate }, stream->time_base) + streamStart();
                if (av_seek_frame (format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    av_seek_frame (format, streamIndex, streamStart(), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);

                avcodec_flush_buffers (codec);
                endOfStream = false;
                flushing = false;
                syncToTimestamp = true;
                fifoStart = sample;
                fifoCount = 0;
            }

            // Replaces the held frame by the next decoded one; false at the end of the stream.
            bool decodeNextFrame()
            {
                while (! endOfStream)
                {
                    const int received = avcodec_receive_frame (codec, frame);

                    if (received == 0)
                    {
                        const bool took = takeFrame();
                        av_frame_unref (frame);
                        if (took)
                            return true;
                        continue;
                    }

                    if (received == AVERROR_EOF)
                    {
                        endOfStream = true;
                        break;
                    }

                    if (received != AVERROR (EAGAIN))
                    {
                        endOfStream = true;
                        break;
                    }

                    if (flushing)
                    {
                        endOfStream = true;
                        break;
                    }

                    const int read = av_read_frame (format, packet);
                    if (read < 0)
                    {
                        flushing = true;
                        avcodec_send_packet (codec, nullptr);
                        continue;
                    }

                    if (packet->stream_index == streamIndex)
                        avcodec_send_packet (codec, packet); // a damaged packet is skipped
                    av_packet_unref (packet);
                }

                return false;
            }

            bool takeFrame()
            {
                const int n = frame->nb_samples;
                if (n <= 0)
                    return false;

                decoded.setSize ((int) numChannels, n, false, false, true);
                auto* const* out = decoded.getArrayOfWritePointers();
                const int converted = swr_convert (resampler, const_cast<uint8_t**> (reinterpret_cast<uint8_t* const*> (out)), n,
                                                   const_cast<const uint8_t**> (frame->extended_data), n);
                if (converted <= 0)
                    return false;

                juce::int64 start = fifoStart + fifoCount;
                if (syncToTimestamp)
                {
                    const auto ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                    if (ts != AV_NOPTS_VALUE)
                        start = juce::jmax ((juce::int64) 0, (juce::int64) av_rescale_q (ts - streamStart(), stream->time_base,
                                                                           AVRational { 1, (int) sampleRate }));
                    syncToTimestamp = false;
                }

                fifoStart = start;
                fifoCount = converted;
                return true;
            }

            void copyOut (float* const* dest, int numDest, int destOffset, int sourceOffset, int n) const
            {
                for (int ch = 0; ch < numDest; ++ch)
                    if (dest[ch] != nullptr)
                    {
                        if (ch < (int) numChannels)
                            juce::FloatVectorOperations::copy (dest[ch] + destOffset, decoded.getReadPointer (ch, sourceOffset), n);
                        else
                            juce::FloatVectorOperations::clear (dest[ch] + destOffset, n);
                    }
            }

            static void clearOut (float* const* dest, int numDest, int destOffset, int n)
            {
                for (int ch = 0; ch < numDest; ++ch)
                    if (dest[ch] != nullptr)
                        juce::FloatVectorOperations::clear (dest[ch] + destOffset, n);
            }

            const juce::StringArray acceptedContainers;
            const StreamOpener openerForCount;
            std::shared_ptr<Count> count;      // null when the header gave the length
            bool lengthCounted = false;        // the counted length has been taken over
            bool ok = false;
            Demuxer demuxer;
            AVFormatContext* format = nullptr;   // the demuxer's
            AVPacket* packet = nullptr;          // the demuxer's
            AVStream* stream = nullptr;
            AVCodecContext* codec = nullptr;
            SwrContext* resampler = nullptr;
            AVFrame* frame = nullptr;
            int streamIndex = -1;
            bool endOfStream = false, flushing = false, syncToTimestamp = true;

            juce::AudioBuffer<float> decoded;
            juce::int64 fifoStart = 0;
            int fifoCount = 0;
        };
    }

    FFmpegAudioFormat::FFmpegAudioFormat()
        : FFmpegAudioFormat ("FFmpeg compressed audio", { ".wma", ".aac", ".m4a", ".flac" },
                             { "asf", "mov", "mp4", "m4a", "aac", "flac" })
    {
    }

    FFmpegAudioFormat::FFmpegAudioFormat (const juce::String& name, const juce::StringArray& extensions,
                                          const juce::StringArray& containers)
        : juce::AudioFormat (name, extensions), acceptedContainers (containers)
    {
        // Damaged files are reported by the reader's result, not on the console.
        av_log_set_level (AV_LOG_QUIET);
    }

    FFmpegAudioFormat::~FFmpegAudioFormat() = default;

    juce::AudioFormatReader* FFmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                 bool deleteStreamIfOpeningFails)
    {
        if (sourceStream == nullptr)
            return nullptr;

        auto reader = std::make_unique<FFmpegReader> (sourceStream, acceptedContainers, openerForCount (*sourceStream));
        if (reader->isOk())
            return reader.release();

        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return nullptr;
    }

    FFmpegAudioFormat::StreamOpener FFmpegAudioFormat::openerForCount (juce::InputStream& source) const
    {
        auto* fileStream = dynamic_cast<juce::FileInputStream*> (&source);
        if (fileStream == nullptr)
            return {};
        return [file = fileStream->getFile()]() -> std::unique_ptr<juce::InputStream>
        {
            auto input = std::make_unique<juce::FileInputStream> (file);
            return input->openedOk() ? std::move (input) : nullptr;
        };
    }

    std::shared_ptr<LengthCount> getLengthCount (const juce::AudioFormatReader& reader)
    {
        auto* ours = dynamic_cast<const FFmpegReader*> (&reader);
        return ours != nullptr ? ours->getCount() : nullptr;
    }

    bool takeCountedLength (juce::AudioFormatReader& reader)
    {
        auto* ours = dynamic_cast<FFmpegReader*> (&reader);
        return ours == nullptr || ours->takeCountedLength();
    }

    bool waitForCountedLength (juce::AudioFormatReader& reader, int timeoutMs, const std::atomic<bool>& stop)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
        while (! takeCountedLength (reader))
        {
            if (stop.load() || juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    std::function<juce::int64()> countedLengthOf (juce::AudioFormatReader& reader)
    {
        if (takeCountedLength (reader))
            return {};
        // A count that ends from here on is taken by the read-ahead at its next read.
        return [count = getLengthCount (reader)] { return count->getCountedLength(); };
    }

    bool readAudioTags (const juce::File& file, AudioTags& tags)
    {
        tags = {};
        AVFormatContext* format = nullptr;
        if (avformat_open_input (&format, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
            return false;

        avformat_find_stream_info (format, nullptr);

        auto lookUp = [format] (const char* key)
        {
            if (auto* entry = av_dict_get (format->metadata, key, nullptr, 0))
                return juce::String::fromUTF8 (entry->value);

            for (unsigned int i = 0; i < format->nb_streams; ++i)
                if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    if (auto* entry = av_dict_get (format->streams[i]->metadata, key, nullptr, 0))
                        return juce::String::fromUTF8 (entry->value);

            return juce::String();
        };

        tags.title = lookUp ("title");
        tags.artist = lookUp ("artist");
        if (tags.artist.isEmpty())
            tags.artist = lookUp ("author");
        tags.album = lookUp ("album");
        tags.genre = lookUp ("genre");

        avformat_close_input (&format);
        return true;
    }
}
