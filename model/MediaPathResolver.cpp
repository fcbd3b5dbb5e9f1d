/*
 * Turns the two paths stored for a media file into one path on this system. A lookup spells both
 * as files of this system, has the check answer for those not asked about yet, and then decides
 * from the remembered answers alone; a name search comes last and walks the folder tree once.
 * Answers and index last as long as the resolver, so a later change on disk goes unnoticed until a
 * new one is made. Nothing here locks, so calls on one resolver must not overlap.
 */
#include "model/MediaPathResolver.h"
#include "model/ShowRecords.h"

#include <deque>
#include <dirent.h>
#include <sys/stat.h>

namespace zentrel::model
{
    std::vector<FileAnswer> checkFilesHere (const juce::StringArray& paths)
    {
        // The absolute test comes first because juce::File is meant to be built from absolute
        // paths only. This check waits for the disk and so never answers silent.
        std::vector<FileAnswer> result;
        result.reserve ((size_t) paths.size());
        for (const auto& path : paths)
            result.push_back (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() ? FileAnswer::there
                                                                                                 : FileAnswer::missing);
        return result;
    }

    // An empty check is replaced here, which lets askAhead call it without a test. The disk is not
    // touched yet.
    MediaPathResolver::MediaPathResolver (juce::File configurationFolder, FileCheck checkToUse)
        : folder (std::move (configurationFolder)),
          check (checkToUse != nullptr ? std::move (checkToUse) : FileCheck (checkFilesHere))
    {
    }

    juce::File MediaPathResolver::toFile (const juce::String& storedPath)
    {
        // "\media\a.wav" becomes "/media/a.wav", while "D:\a.wav" becomes "D:/a.wav", which is not
        // absolute here and gives no file.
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
        // The leading "/" leaves an empty token. For the folder "/" such tokens would count as a
        // level and add a stray "../".
        target.removeEmptyStrings();
        base.removeEmptyStrings();

        // Whole names are compared, so "ab" does not match "a". File /shows/media/x.wav and folder
        // /shows/a share one name, leaving one "../" and then "media/x.wav".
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

    juce::File MediaPathResolver::relativeCandidate (const juce::String& relative) const
    {
        if (relative.isEmpty() || folder == juce::File())
            return {};
        auto rel = relative.replaceCharacter ('\\', '/');
        if (juce::File::isAbsolutePath (rel))
            return juce::File (rel);
        if (rel.length() >= 2 && rel[1] == ':')   // a path on another drive
            return {};
        return folder.getChildFile (rel);
    }

    juce::StringArray MediaPathResolver::candidates (const juce::String& fullPath, const juce::String& relative) const
    {
        // Built by the same two conversions resolve uses, so paths asked ahead are found again
        // under the same key. Two spellings of one file are asked about once.
        juce::StringArray paths;
        for (const auto& f : { toFile (fullPath), relativeCandidate (relative) })
            if (f != juce::File())
                paths.addIfNotAlreadyThere (f.getFullPathName());
        return paths;
    }

    void MediaPathResolver::askAhead (const juce::StringArray& paths)
    {
        // Only paths without an answer are asked, and a silent one counts as answered: it is not
        // asked again by this resolver. Repeats within `paths` are not filtered out.
        juce::StringArray asked;
        for (const auto& path : paths)
            if (path.isNotEmpty() && answers.find (path) == answers.end())
                asked.add (path);
        if (asked.isEmpty())
            return;

        const auto given = check (asked);
        // A check that returns too few answers leaves the rest silent, not missing, since missing
        // would let another file take their place.
        for (int i = 0; i < asked.size(); ++i)
            answers[asked[i]] = (size_t) i < given.size() ? given[(size_t) i] : FileAnswer::silent;
    }

    FileAnswer MediaPathResolver::answerFor (const juce::File& f) const
    {
        // A path that cannot be a file here counts as missing, so the lookup moves on to the next
        // way instead of keeping an empty path.
        if (f == juce::File())
            return FileAnswer::missing;
        const auto it = answers.find (f.getFullPathName());
        return it != answers.end() ? it->second : FileAnswer::silent;
    }

    namespace
    {
        MediaPathResolver::Result keptSilent (const juce::File& kept)
        {
            MediaPathResolver::Result r;
            r.path = kept.getFullPathName();
            r.how = MediaPathResolver::Result::How::silent;
            return r;
        }
    }

    MediaPathResolver::Result MediaPathResolver::resolve (const juce::String& fullPath, const juce::String& relative, bool announceSearch)
    {
        Result r;
        const auto absolute = toFile (fullPath);
        const auto candidate = relativeCandidate (relative);
        // Both paths go into one call of the check, and before answerFor, which reports a path
        // never asked about as silent.
        askAhead (candidates (fullPath, relative));
        const auto absoluteAnswer = answerFor (absolute);
        const auto candidateAnswer = answerFor (candidate);

        if (absoluteAnswer == FileAnswer::there)
        {
            r.found = true;
            r.path = absolute.getFullPathName();
            r.how = Result::How::absolute;
            // A missing relative path is added, and a Windows-style spelling becomes ours.
            r.corrected = relative.isEmpty() || r.path != fullPath;
            return r;
        }

        // Not known to be gone: kept where the show has it, to be played once its share answers.
        // A full path that answers late is not traded for the relative copy either: a share slow
        // for a moment must not mark the show changed and have the next save write the copy's path.
        if (absoluteAnswer == FileAnswer::silent)
            return keptSilent (absolute);

        if (candidateAnswer == FileAnswer::there)
        {
            r.found = true;
            r.path = candidate.getFullPathName();
            r.corrected = true;
            r.how = Result::How::relative;
            return r;
        }

        // Reached only when the full path is missing or unusable. Searching now could replace a
        // file that is merely slow with a namesake.
        if (candidateAnswer == FileAnswer::silent)
            return keptSilent (candidate);

        // The name comes from the full path alone. If the folder is not there, the index stays
        // unbuilt and a later lookup can still build it.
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
            // The name is a pattern here: "take?.wav" gives whichever of take1.wav and take2.wav
            // the walk met first. Letter case counts, and the maps below are not tried.
            for (auto& [name, path] : inOrder)
                if (name.matchesWildcard (fileName, false))
                    return path;
            return {};
        }

        // An exact match deeper in the tree beats a nearer one that differs in letter case.
        if (auto it = byName.find (fileName); it != byName.end())
            return it->second;
        if (auto it = byLowerName.find (fileName.toLowerCase()); it != byLowerName.end())
            return it->second;
        return {};
    }

    void MediaPathResolver::buildIndex()
    {
        // Set before the walk, so even a walk that finds nothing is not repeated.
        built = true;

        // Breadth first, names sorted, so the file nearest to the configuration wins and the
        // result does not depend on the order the file system lists entries in.
        std::deque<std::pair<juce::String, int>> pending { { folder.getFullPathName(), 0 } };
        // Counts every name listed, folders and skipped entries too, so it can exceed numIndexed.
        int entries = 0;

        while (! pending.empty() && entries < maxIndexedEntries)
        {
            // A copy, because pop_front destroys the element.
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
                    // The configuration's folder has depth 0, so folders at depth 12 are still
                    // read and those at 13 are not. Queuing them puts all files of this folder
                    // ahead of deeper ones.
                    if (depth + 1 <= maxSearchDepth)
                        pending.emplace_back (path, depth + 1);
                    continue;
                }

                // A link to a folder is never entered; a link to a file is a file.
                if (S_ISLNK (linkInfo.st_mode))
                {
                    // stat follows the link: a dangling one fails and is skipped. The path indexed
                    // is the link's own.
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
                // emplace leaves an existing entry alone, which is what makes the first file met
                // win; assigning would let the last one win.
                byName.emplace (name, path);
                byLowerName.emplace (name.toLowerCase(), path);
            }
        }
    }
}
