#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <vector>

// Small helpers shared by the test programs.
namespace zentrel::test
{
    // Runs the message loop for the given time, so timers, async updates and posted
    // messages are delivered.
    void pumpMessages (int milliseconds);

    // Runs the message loop until the condition holds or the timeout passes; returns the
    // condition's last value.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

    // Runs the message loop until the count has not changed for `quietMilliseconds` (what a window
    // still had to paint after it was shown or changed has come, however late the machine's load
    // lets it come), or until the timeout; false when it never went quiet.
    bool waitUntilQuiet (const std::function<int()>& count, int quietMilliseconds = 300, int timeoutMilliseconds = 6000);

    // Runs the message loop until every message posted to it before this call has been delivered
    // (a marker posted now arrives after them all); false when that took longer than the timeout.
    bool deliverPostedMessages (int timeoutMilliseconds = 5000);

    // A fresh, empty folder below the build's temporary folder; deleted when the object goes.
    struct TempFolder
    {
        TempFolder();
        ~TempFolder();
        juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }
        juce::File folder;
    };

    // The source tree (for fixtures under tests/).
    juce::File sourceDir();

    // The real services the test command starts. Each returns an empty value / 0 when the
    // service was not started; tests that need one call GTEST_SKIP outside CI and fail in CI.
    bool insideCI();
    juce::String jackServerName();   // JACK_DEFAULT_SERVER
    int mqttPort();                  // anonymous broker on 127.0.0.1
    int mqttAuthPort();              // broker on 127.0.0.1 that requires a login
    juce::String mqttAuthUser();
    juce::String mqttAuthPassword();
    bool haveDisplay();              // DISPLAY points at a running X server

    // What the X server shows at a point of the screen, as 0xffRRGGBB (0 when it cannot be read):
    // what an operator would see there, whatever window it belongs to.
    juce::uint32 screenPixel (int x, int y);
    // Every pixel of the screen, row by row, in the same form (empty when it cannot be read).
    std::vector<juce::uint32> wholeScreen();

    // While it lives, no new thread can start in this process: std::thread throws and
    // pthread_create fails, as at the thread limit (also for root, whom that limit does not hold).
    // Made so by asking for a default thread stack larger than any address space; only threads
    // created with a stack size of their own still start.
    struct NoNewThreads
    {
        NoNewThreads();
        ~NoNewThreads();
        size_t savedStackSize = 0;
        bool active = false;
    };

    // Makes a short audio file with ffmpeg (sine tone); format follows the extension
    // (.wav .aiff .flac .ogg .mp3 .m4a .aac .wma). Returns false when ffmpeg fails.
    bool makeToneFile (const juce::File& file, double seconds, double frequencyHz = 440.0, int sampleRate = 48000);

    // A raw MPEG audio stream without a length header, as long files often come: 10 s pieces of a
    // 440 Hz stereo tone at 44.1 kHz, encoded once per bit rate and written one after the other,
    // `count` pieces at each given bit rate (kbit/s), in order. A reader can only estimate its
    // length from the bit rate of its first frames. Returns its exact length in samples (every
    // frame counted), or -1 when ffmpeg fails.
    struct Mp3Pieces
    {
        int kbps = 320;
        int count = 1;
    };
    juce::int64 makeRawMp3 (const juce::File& file, const std::vector<Mp3Pieces>& pieces);

    // The system's file chooser, stood in for (while the object lives) by a file named zenity
    // first on PATH, in `folder`/bin, holding `content` (a script, or anything else), executable
    // or not; outside a KDE session, so zenity is the chooser asked for. PATH, the session and
    // the working folder (which the framework's own launch of a chooser changes) are put back as
    // they were when it goes, however the test ends.
    struct StandInChooser
    {
        StandInChooser (const juce::File& folder, const juce::String& content, bool executable = true);
        ~StandInChooser();
        juce::File program;
        juce::String oldPath, oldKde;
        bool hadKde = false;
        juce::File oldWorkingFolder;
    };

    // A stand-in chooser that notes each start in `folder`, waits until the test releases it
    // (20 s at most), then answers with `answer`.
    struct HeldChooser
    {
        HeldChooser (const juce::File& folder, const juce::File& answer);
        ~HeldChooser();
        int starts() const;          // how many choosers were started
        void release();              // lets the open and later choosers answer
        void hold();                 // later choosers wait again
        juce::File folder, startsFile, releaseFile;
        StandInChooser standIn;
    };
}

// Skips outside CI and fails inside it when a service the test needs is not running.
#define ZENTREL_REQUIRE_SERVICE(available, what)                                   \
    do {                                                                          \
        if (! (available)) {                                                      \
            if (zentrel::test::insideCI()) FAIL() << what << " is not running";   \
            GTEST_SKIP() << what << " is not running";                            \
        }                                                                         \
    } while (false)
