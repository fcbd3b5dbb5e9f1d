/*
 * Unpacks the compiled-in HTML manual to a file and hands that file's URL to the desktop launcher.
 * open() rewrites the file on every call and starts the launcher only after writeManual() has
 * succeeded. A write failure ends in an alert, a launch failure in the caller's callback.
 */
#include "app/HelpViewer.h"
#include "app/DesktopLauncher.h"
#include "app/EmbeddedResources.h"
#include "app/Paths.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::app
{
    namespace HelpViewer
    {
        juce::File helpFile()
        {
            return zentrel::app::paths::privateTempFolder().getChildFile ("zentrel_help.html");
        }

        bool writeManual (const juce::File& target)
        {
            // Making an empty target first shows early whether the folder takes a new file;
            // create() also makes missing parent folders.
            target.deleteFile();
            if (! target.create().wasOk())
                return false;

            int size = 0;
            const auto* data = getNamedResource ("zentrel_help_html", size);
            auto text = juce::String::fromUTF8 (data, size);
            // writeText() adds a byte-order mark of its own, so one carried by the resource is
            // dropped.
            if (text.startsWithChar ((juce::juce_wchar) 0xfeff))
                text = text.substring (1);

            // Every bare LF becomes CR LF; an existing CR LF stays.
            text = text.replace ("\r\n", "\n").replace ("\n", "\r\n");

            // A manual that could not be written whole (a full disk, a folder that takes no more
            // files) is reported, so the operator gets the message rather than an empty page.
            juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
            bool written = false;
            {
                // The inner scope closes the stream before the temporary file replaces the target.
                juce::FileOutputStream out (temp.getFile());
                written = out.openedOk() && out.writeText (text, true, true, nullptr);
                out.flush();
                // Buffered text may fail only at the flush, so the status is read after it.
                written = written && out.getStatus().wasOk();
            }
            if (written && temp.overwriteTargetFileWithTemporary())
                return true;
            target.deleteFile();
            return false;
        }

        void open (std::function<void (const juce::File&)> onNotOpened)
        {
            const auto file = helpFile();
            if (! writeManual (file))
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                                        "Could not open help documentation. Please check file permissions.",
                                                        "OK");
                return;
            }

            std::function<void()> onFailed;
            // Captured by value, so the launcher may call this after open() has returned.
            if (onNotOpened)
                onFailed = [onNotOpened, file] { onNotOpened (file); };

            if (! DesktopLauncher::open (juce::URL (file).toString (false), onFailed) && onFailed)
                onFailed();
        }
    }
}
