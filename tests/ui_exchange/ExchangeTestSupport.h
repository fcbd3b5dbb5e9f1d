#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>

#include <sys/inotify.h>
#include <unistd.h>

// Small show configurations written as the show file holds them.
namespace zentrel::test::exchange
{
    // A slot with a file (title from the file name), or an empty slot when `path` is empty.
    inline juce::var slot (const juce::String& path, const juce::String& colour = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("hasFile", path.isNotEmpty());
        if (path.isNotEmpty())
        {
            o->setProperty ("filePath", path);
            o->setProperty ("relativeFilePath", juce::File (path).getFileName());
        }
        if (colour.isNotEmpty())
            o->setProperty ("slotColour", colour);
        o->setProperty ("slotMode", 0);
        o->setProperty ("volume", 0.8);
        return juce::var (o);
    }

    // A page of rows x cols slots; `files` fills the first slots, the rest are empty.
    inline juce::var page (const juce::String& name, int rows, int cols, std::initializer_list<const char*> files = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", name);
        o->setProperty ("rows", rows);
        o->setProperty ("cols", cols);
        o->setProperty ("standardColour", "ff22c55e");
        juce::Array<juce::var> slots;
        for (auto* f : files)
            slots.add (slot (f));
        while (slots.size() < rows * cols)
            slots.add (slot ({}));
        o->setProperty ("slots", slots);
        return juce::var (o);
    }

    inline juce::var show (std::initializer_list<juce::var> pages)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("currentPage", 0);
        o->setProperty ("pages", juce::Array<juce::var> (pages));
        o->setProperty ("customKey", "kept");
        return juce::var (o);
    }

    inline juce::String pageName (const juce::var& config, int index)
    {
        return config["pages"][index]["name"].toString();
    }

    inline juce::String slotPath (const juce::var& config, int pageIndex, int slotIndex)
    {
        return config["pages"][pageIndex]["slots"][slotIndex].getProperty ("filePath", {}).toString();
    }

    inline int numPages (const juce::var& config)
    {
        auto* a = config.getProperty ("pages", {}).getArray();
        return a != nullptr ? a->size() : -1;
    }

    // A copy of `file` under a name so long that no temporary file can be made beside it: every
    // write of it fails, as in a folder that cannot be written (also for root).
    inline juce::File unwritableCopy (const juce::File& file)
    {
        const auto copy = file.getSiblingFile (juce::String::repeatedString ("n", 240) + ".json");
        juce::FileOutputStream out (copy);
        out.writeText (file.loadFileAsString(), false, false, nullptr);
        return copy;
    }

    // The names a folder holds, hidden ones too, sorted.
    inline juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Tells what was done in a folder while it watches: every file created, written, renamed or
    // removed there. A file written and then put back as it was shows, though its bytes, inode and
    // times are the old ones again; so does anything left beside it.
    class FolderWatch
    {
    public:
        explicit FolderWatch (const juce::File& folder) : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            if (fd >= 0 && ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(),
                                                IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE
                                                    | IN_MOVED_FROM | IN_MOVED_TO) < 0)
            {
                ::close (fd);
                fd = -1;
            }
        }
        ~FolderWatch() { if (fd >= 0) ::close (fd); }

        bool isWatching() const { return fd >= 0; }

        // The names done something to since the last call, in order; empty when nothing was.
        juce::StringArray changes()
        {
            juce::StringArray names;
            alignas (inotify_event) char buffer[8192];
            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (const char* p = buffer; p < buffer + n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (p);
                    names.add (event->len > 0 ? juce::String (event->name) : juce::String ("."));
                    p += sizeof (inotify_event) + event->len;
                }
            }
            return names;
        }

    private:
        int fd = -1;
        JUCE_DECLARE_NON_COPYABLE (FolderWatch)
    };
}
