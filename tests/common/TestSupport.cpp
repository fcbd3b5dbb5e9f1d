/*
 * Gives tests ways to wait, scratch folders, service settings, screen readings, staged failures
 * and generated audio. The waiting functions run JUCE's message loop from the calling test, so
 * callbacks arrive between two checks of a condition. Settings come from environment variables,
 * with an empty string or 0 standing for a service that was not started. The scoped types change
 * state of the whole process (PATH, the default thread stack) in their constructors and put it
 * back in their destructors, so nested objects must end in reverse order. The audio makers run
 * ffmpeg as a child process and report failure by return value.
 */
#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <memory>
#include <pthread.h>

namespace zentrel::test
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // The condition is tested before the loop first runs, so one that already holds returns at
    // once without delivering any message.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (! condition())
        {
            // The condition gets one last test after the deadline, because the final 5 ms slice
            // may have made it true.
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Each round compares the count at both ends of one quiet period. The deadline is looked at
    // only after a round that saw a change: with 300 and 6000, a round begun at 5900 ms still runs
    // to about 6200 and returns true if nothing changed in it.
    bool waitUntilQuiet (const std::function<int()>& count, int quietMilliseconds, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        for (;;)
        {
            const int before = count();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (quietMilliseconds);
            if (count() == before)
                return true;
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
        }
    }

    bool deliverPostedMessages (int timeoutMilliseconds)
    {
        // The flag is shared with the posted lambda, because after a timeout the marker may still
        // arrive when this function has already returned.
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });
        return waitUntil ([arrived] { return *arrived; }, timeoutMilliseconds);
    }

    TempFolder::TempFolder()
    {
        // mkdtemp picks and creates the name in one step, so test programs running side by
        // side never end up sharing a folder.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zentrel-test-XXXXXX").getFullPathName().toStdString();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and the path is read back from that buffer.
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        else
            jassertfalse;
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    juce::File sourceDir()
    {
        // Without the variable the answer depends on the working folder at the moment of the call,
        // so a test that changes that folder changes this result too.
        auto fromEnv = juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_SOURCE_DIR", {});
        return fromEnv.isNotEmpty() ? juce::File (fromEnv) : juce::File::getCurrentWorkingDirectory();
    }

    bool insideCI()
    {
        return juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty();
    }

    juce::String jackServerName()
    {
        return juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    }

    // A variable that is unset or does not start with a number gives 0, which callers read as "not
    // started".
    static int envPort (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, "0").getIntValue();
    }

    int mqttPort()                   { return envPort ("ZENTREL_TEST_MQTT_PORT"); }
    int mqttAuthPort()               { return envPort ("ZENTREL_TEST_MQTT_AUTH_PORT"); }
    juce::String mqttAuthUser()      { return juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_MQTT_USER", {}); }
    juce::String mqttAuthPassword()  { return juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_MQTT_PASSWORD", {}); }

    bool haveDisplay()
    {
        // Only the variable is looked at; no connection is tried here.
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    namespace
    {
        // A connection of the test's own: reading the screen takes nothing of the framework's.
        ::Display* screenConnection()
        {
            // Opened on first use and kept for the rest of the process. A failed attempt is kept
            // as well: later calls return null without trying again.
            static ::Display* connection = XOpenDisplay (nullptr);
            return connection;
        }

        std::vector<juce::uint32> readScreen (int x, int y, int w, int h)
        {
            auto* connection = screenConnection();
            if (connection == nullptr)
                return {};
            // Reading from the root window covers whatever is on the screen there. A region
            // reaching outside it is an X error; with a handler that returns, as logXError does,
            // the call then gives null and the result is empty.
            auto* image = XGetImage (connection, DefaultRootWindow (connection), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
            if (image == nullptr)
                return {};
            std::vector<juce::uint32> pixels;
            pixels.reserve ((size_t) (w * h));
            // The top byte is forced to 0xff, so a black pixel reads 0xff000000 and stays distinct
            // from the 0 that screenPixel returns on failure.
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    pixels.push_back (0xff000000u | ((juce::uint32) XGetPixel (image, column, row) & 0xffffffu));
            XDestroyImage (image);
            return pixels;
        }
    }

    juce::uint32 screenPixel (int x, int y)
    {
        const auto pixels = readScreen (x, y, 1, 1);
        return pixels.empty() ? 0 : pixels.front();
    }

    std::vector<juce::uint32> wholeScreen()
    {
        auto* connection = screenConnection();
        if (connection == nullptr)
            return {};
        const int screen = DefaultScreen (connection);
        // The pixel at (x, y) is at index y * width + x of the result.
        return readScreen (0, 0, DisplayWidth (connection, screen), DisplayHeight (connection, screen));
    }

    StandInChooser::StandInChooser (const juce::File& folder, const juce::String& content, bool executable)
        : program (folder.getChildFile ("bin").getChildFile ("zenity")),
          oldWorkingFolder (juce::File::getCurrentWorkingDirectory())
    {
        program.getParentDirectory().createDirectory();
        // Written without a byte order mark and with plain newlines, since either a mark or a
        // carriage return would spoil the "#!" line of a script.
        program.replaceWithText (content, false, false, "\n");
        program.setExecutePermission (executable);
        oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin";
        // Remembered apart from the value, so that a variable that was unset is removed again
        // afterwards instead of being left empty.
        hadKde = std::getenv ("KDE_FULL_SESSION") != nullptr;
        oldKde = hadKde ? std::getenv ("KDE_FULL_SESSION") : "";
        setenv ("PATH", (program.getParentDirectory().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        setenv ("KDE_FULL_SESSION", "false", 1);
    }

    StandInChooser::~StandInChooser()
    {
        oldWorkingFolder.setAsCurrentWorkingDirectory();
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        if (hadKde)
            setenv ("KDE_FULL_SESSION", oldKde.toRawUTF8(), 1);
        else
            unsetenv ("KDE_FULL_SESSION");
    }

    // The script appends a line to startsFile before it waits, so a start is counted while the
    // chooser is still open. It then polls for releaseFile 400 times at 0.05 s, which is the 20 s
    // limit. standIn must stay declared after both files, because its script is built from their
    // paths.
    HeldChooser::HeldChooser (const juce::File& f, const juce::File& answer)
        : folder (f), startsFile (f.getChildFile ("starts.txt")), releaseFile (f.getChildFile ("release")),
          standIn (f, "#!/bin/sh\necho started >> \"" + startsFile.getFullPathName() + "\"\n"
                      "i=0; while [ ! -e \"" + releaseFile.getFullPathName() + "\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                      "echo \"" + answer.getFullPathName() + "\"\nexit 0\n")
    {
    }

    HeldChooser::~HeldChooser()
    {
        // Runs before standIn is destroyed, so a script still waiting ends at its next poll
        // instead of holding on for the rest of its 20 s.
        release();
    }

    int HeldChooser::starts() const
    {
        // A file that does not exist yet reads as empty text and counts as 0; "started" on two
        // lines counts as 2.
        juce::StringArray lines;
        lines.addLines (startsFile.loadFileAsString().trimEnd());
        lines.removeEmptyStrings();
        return lines.size();
    }

    // The release file stays until hold() deletes it, so later choosers do not wait either. A
    // waiting script looks only every 50 ms, so a hold() straight after a release() can go
    // unnoticed by it.
    void HeldChooser::release() { releaseFile.create(); }
    void HeldChooser::hold()    { releaseFile.deleteFile(); }

    NoNewThreads::NoNewThreads()
    {
        pthread_attr_t defaults;
        if (::pthread_getattr_default_np (&defaults) != 0)
            return;
        ::pthread_attr_getstacksize (&defaults, &savedStackSize);
        // Setting the size reserves nothing, so a request for 2^62 bytes is accepted here and
        // fails only when a thread is created. active becomes true only if the new default is in
        // force; a test can check it before relying on the effect.
        active = ::pthread_attr_setstacksize (&defaults, (size_t) 1 << 62) == 0
              && ::pthread_setattr_default_np (&defaults) == 0;
        ::pthread_attr_destroy (&defaults);
    }

    NoNewThreads::~NoNewThreads()
    {
        pthread_attr_t defaults;
        // When the constructor changed nothing, the first test ends the function before any
        // attributes are fetched, so there is nothing to destroy.
        if (! active || ::pthread_getattr_default_np (&defaults) != 0)
            return;
        ::pthread_attr_setstacksize (&defaults, savedStackSize);
        ::pthread_setattr_default_np (&defaults);
        ::pthread_attr_destroy (&defaults);
    }

    bool makeToneFile (const juce::File& file, double seconds, double frequencyHz, int sampleRate)
    {
        file.getParentDirectory().createDirectory();
        juce::StringArray args { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=" + juce::String (frequencyHz) + ":sample_rate=" + juce::String (sampleRate)
                                     + ":duration=" + juce::String (seconds),
                                 "-ac", "2" };
        // These formats get their encoder or container named; other extensions are left to
        // ffmpeg's own choice. The options must be added before the file name, since ffmpeg
        // applies output options to the file that follows them.
        const auto ext = file.getFileExtension().toLowerCase();
        if (ext == ".m4a" || ext == ".aac") args.addArray ({ "-c:a", "aac" });
        if (ext == ".wma") args.addArray ({ "-c:a", "wmav2" });
        if (ext == ".aiff" || ext == ".aif") args.addArray ({ "-f", "aiff" });
        args.add (file.getFullPathName());
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdErr))
            return false;
        process.waitForProcessToFinish (60000);
        // The exit code alone is not enough: the file must also exist and hold something.
        return process.getExitCode() == 0 && file.existsAsFile() && file.getSize() > 0;
    }

    juce::int64 makeRawMp3 (const juce::File& file, const std::vector<Mp3Pieces>& pieces)
    {
        // An MPEG-1 Layer III frame holds 1152 samples per channel, so a frame count gives the
        // exact length.
        constexpr int frameSamples = 1152;
        auto run = [] (const juce::StringArray& args, juce::String* output = nullptr)
        {
            juce::ChildProcess process;
            if (! process.start (args, output != nullptr ? juce::ChildProcess::wantStdOut : juce::ChildProcess::wantStdErr))
                return false;
            // Reading goes on until the child closes its output, so a full pipe cannot block it,
            // and the exit code is asked for afterwards.
            const auto text = process.readAllProcessOutput();
            if (output != nullptr)
                *output = text;
            return process.getExitCode() == 0;
        };

        file.getParentDirectory().createDirectory();
        auto out = file.createOutputStream();
        // JUCE opens an existing file for appending, so the stream is moved to the start and cut
        // there; otherwise old audio would stay in front.
        if (out == nullptr || ! out->setPosition (0) || out->truncate().failed())
            return -1;

        juce::int64 frames = 0;
        for (const auto& piece : pieces)
        {
            const auto pieceFile = file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + juce::String (piece.kbps) + "k.mp3");
            juce::String packets;
            // The Xing header and ID3 tag are switched off so that each piece is bare audio
            // frames. Pieces can then be joined byte for byte, and no header tells a reader the
            // length.
            if (! run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10",
                         "-ac", "2", "-b:a", juce::String (piece.kbps) + "k", "-write_xing", "0", "-id3v2_version", "0",
                         pieceFile.getFullPathName() })
                || ! run ({ "ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", pieceFile.getFullPathName() }, &packets)
                || packets.trim().getLargeIntValue() <= 0)
                return -1;

            juce::MemoryBlock bytes;
            if (! pieceFile.loadFileAsData (bytes))
                return -1;
            for (int i = 0; i < piece.count; ++i)
                if (! out->write (bytes.getData(), bytes.getSize()))
                    return -1;
            // If ffprobe counts 384 packets and count is 3, this adds 1152 frames, which make 1152
            // * 1152 = 1327104 samples in the result.
            frames += packets.trim().getLargeIntValue() * piece.count;
            pieceFile.deleteFile();
        }
        // Flushed before the status is read, so that an error in writing the last buffered bytes
        // still turns the result into -1.
        out->flush();
        return out->getStatus().wasOk() ? frames * frameSamples : -1;
    }
}

