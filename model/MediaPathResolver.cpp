#include "model/MediaPathResolver.h"
#include "model/ShowRecords.h"

#include <deque>
#include <dirent.h>
#include <sys/stat.h>

namespace zentrel::model
{
    MediaPathResolver::MediaPathResolver (juce::File configurationFolder)
        : folder (std::move (configurationFolder))
    {
    }

    juce::File MediaPathResolver::toFile (const juce::String& storedPath)
    {
        auto path = storedPath.replaceCharacter ('\\', '/');
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};
        return juce::File (path);
    }

    juce::String MediaPathResolver::relativePath (const juce::File& file, const juce::File& folder)
    {
        if (file == juce::File() || folder == juce::File())
            return file.getFullPathName();
        if (file == folder)
            return ".";

        // As the framework's relative path, without asking the disk about the folder on every
        // slot: the folder is the configuration's own folder.
        auto target = juce::StringArray::fromTokens (file.getFullPathName(), "/", "");
        auto base = juce::StringArray::fromTokens (folder.getFullPathName(), "/", "");
        target.removeEmptyStrings();
        base.removeEmptyStrings();

        int common = 0;
        while (common < target.size() && common < base.size() && target[common] == base[common])
            ++common;

        juce::String result;
        for (int i = common; i < base.size(); ++i)
            result << "../";
        for (int i = common; i < target.size(); ++i)
            result << target[i] << (i < target.size() - 1 ? "/" : "");
        return result;
    }

    MediaPathResolver::Result MediaPathResolver::resolve (const juce::String& fullPath, const juce::String& relative, bool announceSearch)
    {
        Result r;

        if (auto f = toFile (fullPath); f != juce::File() && f.existsAsFile())
        {
            r.found = true;
            r.path = f.getFullPathName();
            r.how = Result::How::absolute;
            // A missing relative path is added, and a Windows-style spelling becomes ours.
            r.corrected = relative.isEmpty() || r.path != fullPath;
            return r;
        }

        if (relative.isNotEmpty() && folder != juce::File())
        {
            auto rel = relative.replaceCharacter ('\\', '/');
            juce::File candidate;
            if (juce::File::isAbsolutePath (rel))
                candidate = juce::File (rel);
            else if (! (rel.length() >= 2 && rel[1] == ':'))   // not a path on another drive
                candidate = folder.getChildFile (rel);

            if (candidate != juce::File() && candidate.existsAsFile())
            {
                r.found = true;
                r.path = candidate.getFullPathName();
                r.corrected = true;
                r.how = Result::How::relative;
                return r;
            }
        }

        auto name = fileNameOfPath (fullPath);
        if (name.isNotEmpty() && folder.isDirectory())
        {
            if (announceSearch && onSearchStarting)
                onSearchStarting();
            auto hit = search (name);
            if (hit.isNotEmpty())
            {
                r.found = true;
                r.path = hit;
                r.corrected = true;
                r.how = Result::How::search;
            }
        }
        return r;
    }

    juce::String MediaPathResolver::search (const juce::String& fileName)
    {
        if (! built)
            buildIndex();

        if (fileName.containsAnyOf ("*?"))
        {
            for (auto& [name, path] : inOrder)
                if (name.matchesWildcard (fileName, false))
                    return path;
            return {};
        }

        if (auto it = byName.find (fileName); it != byName.end())
            return it->second;
        if (auto it = byLowerName.find (fileName.toLowerCase()); it != byLowerName.end())
            return it->second;
        return {};
    }

    void MediaPathResolver::buildIndex()
    {
        built = true;

        // Breadth first, names sorted, so the file nearest to the configuration wins and the
        // result does not depend on the order the file system lists entries in.
        std::deque<std::pair<juce::String, int>> pending { { folder.getFullPathName(), 0 } };
        int entries = 0;

        while (! pending.empty() && entries < maxIndexedEntries)
        {
            auto [dirPath, depth] = pending.front();
            pending.pop_front();

            auto* dir = ::opendir (dirPath.toRawUTF8());
            if (dir == nullptr)
                continue;

            juce::StringArray names;
            while (auto* entry = ::readdir (dir))
            {
                juce::String name (juce::CharPointer_UTF8 (entry->d_name));
                if (name == "." || name == "..")
                    continue;
                names.add (name);
                if (++entries >= maxIndexedEntries)
                    break;
            }
            ::closedir (dir);
            names.sort (false);

            for (auto& name : names)
            {
                auto path = dirPath.endsWithChar ('/') ? dirPath + name : dirPath + "/" + name;
                struct stat linkInfo {};
                if (::lstat (path.toRawUTF8(), &linkInfo) != 0)
                    continue;

                if (S_ISDIR (linkInfo.st_mode))
                {
                    if (depth + 1 <= maxSearchDepth)
                        pending.emplace_back (path, depth + 1);
                    continue;
                }

                // A link to a folder is never entered; a link to a file is a file.
                if (S_ISLNK (linkInfo.st_mode))
                {
                    struct stat target {};
                    if (::stat (path.toRawUTF8(), &target) != 0 || ! S_ISREG (target.st_mode))
                        continue;
                }
                else if (! S_ISREG (linkInfo.st_mode))
                {
                    continue;
                }

                ++numIndexed;
                inOrder.emplace_back (name, path);
                byName.emplace (name, path);
                byLowerName.emplace (name.toLowerCase(), path);
            }
        }
    }
}
