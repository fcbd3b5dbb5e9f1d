/*
 * Plays one file on a monitor device through a chain of sources: reader, read-ahead, transport,
 * hold, then the player that the device calls. The file is opened asynchronously, and build
 * assembles the chain once the reader arrives. openRequest numbers the attempts, so a result that
 * a later open or tearDown has overtaken is dropped. Pausing and gain go through the hold, while
 * position and length come from the transport. Without a chain the controls do nothing and the
 * getters return false or zero.
 */
#include "ui/slot_editor/PreviewPlayer.h"

#include "ui/slot_editor/FileInfoJob.h"
#include "playback/FFmpegAudioFormat.h"

namespace zentrel::ui::slot_editor
{
    PreviewPlayer::PreviewPlayer() = default;

    PreviewPlayer::~PreviewPlayer()
    {
        tearDown();
    }

    void PreviewPlayer::open (const juce::File& file, std::function<juce::AudioDeviceManager*()> manager, double startSeconds,
                              std::function<void (bool)> opened)
    {
        tearDown();
        // The number is taken after tearDown, which raises the counter itself; taken before, this
        // request would already count as overtaken.
        const int request = ++openRequest;
        opening = true;
        openStart = startSeconds;
        juce::WeakReference<PreviewPlayer> self (this);
        readFileInfoAsync (file, true, false,
                           [self, request] { return self != nullptr && self->openRequest == request; },
                           [self, manager = std::move (manager), opened = std::move (opened)] (FileInfo& info)
        {
            // The device manager is asked for only now, when the file is ready. openStart is read
            // here too, so a seek made during opening counts.
            self->opening = false;
            auto* monitor = manager ? manager() : nullptr;
            const bool built = monitor != nullptr && self->build (std::move (info.reader), *monitor, self->openStart);
            if (opened)
                opened (built);
        });
    }

    bool PreviewPlayer::build (std::unique_ptr<juce::AudioFormatReader> reader, juce::AudioDeviceManager& manager, double startSeconds)
    {
        tearDown();
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return false;

        sampleRate = reader->sampleRate;
        // Taken while the reader is still held here, since the next line gives it away.
        auto countedLength = zentrel::playback::countedLengthOf (*reader);
        auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
        source->setLooping (false);
        // The read-ahead source owns the reader source from here on.
        readAhead = std::make_unique<zentrel::playback::ReadAheadSource> (std::move (source), 2048, 24, std::move (countedLength),
                                                                           zentrel::playback::ReadAheadSource::Begin::whenStarted);
        if (! readAhead->isReading())
        {
            readAhead.reset();
            return false;
        }

        transport = std::make_unique<juce::AudioTransportSource>();
        transport->setSource (readAhead.get(), 0, nullptr, sampleRate);
        // Placed before the read-ahead reads anything, so its first read is where the preview
        // starts. Unprepared, the transport takes the position in samples of the file.
        readAhead->setNextReadPosition ((juce::int64) (juce::jmax (0.0, startSeconds) * sampleRate));
        readAhead->startReading();
        hold = std::make_unique<zentrel::playback::HoldableSource> (transport.get());
        player.setSource (hold.get());
        deviceManager = &manager;
        // Last step, so the device's callback never meets a half-built chain.
        manager.addAudioCallback (&player);
        return true;
    }

    // The device callback goes first, so nothing pulls audio while the chain comes apart. The
    // sources hold plain pointers to each other, so each is released before the one it reads from.
    // Raising openRequest also cancels an opening in progress.
    void PreviewPlayer::tearDown()
    {
        ++openRequest;
        opening = false;
        if (deviceManager != nullptr)
            deviceManager->removeAudioCallback (&player);
        deviceManager = nullptr;
        player.setSource (nullptr);
        if (transport != nullptr)
            transport->setSource (nullptr);
        hold.reset();
        transport.reset();
        readAhead.reset();
    }

    void PreviewPlayer::start()
    {
        if (transport == nullptr)
            return;
        // After a stop the transport is still playing behind the hold, so lifting the hold is
        // enough to resume; the transport is started only the first time or after it has ended.
        hold->setHeld (false);
        if (! transport->isPlaying())
            transport->start();
    }

    void PreviewPlayer::stop()
    {
        // Not the transport's own stop, which waits for the device's next callback.
        if (hold != nullptr)
            hold->setHeld (true);
    }

    bool PreviewPlayer::isPlaying() const
    {
        return transport != nullptr && transport->isPlaying() && ! hold->isHoldRequested();
    }

    double PreviewPlayer::getPosition() const
    {
        return transport != nullptr ? transport->getCurrentPosition() : 0.0;
    }

    // During opening the position is only remembered, and build limits it to zero or more. With no
    // chain and no opening it is ignored.
    void PreviewPlayer::setPosition (double seconds)
    {
        if (transport != nullptr)
            transport->setPosition (juce::jmax (0.0, seconds));
        else if (opening)
            openStart = seconds;
    }

    double PreviewPlayer::getLengthInSeconds() const
    {
        return transport != nullptr ? transport->getLengthInSeconds() : 0.0;
    }

    // A gain set before the chain exists is not kept, so it has to be set again once opening has
    // succeeded.
    void PreviewPlayer::setGain (float gain)
    {
        // On the hold, which the monitor device's callback reads safely (not the transport's own).
        if (hold != nullptr)
            hold->setGain (gain);
    }
}
