#include "lumbrex/ZipArchive.h"

#include "lumbrex/DebugLog.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/NewFiles.h"

#include <exception>

namespace lumbrex
{
    juce::File chooseZipPath (const juce::File& destinationFolder, const juce::String& configFileName)
    {
        const auto wanted = baseNameOf (configFileName) + ".zip";
        const auto chosen = findFreeTarget (destinationFolder, wanted);

        if (chosen != juce::File() && chosen.getFileName() != wanted)
        {
            writeDebugLog ("ZIP file already exists: " + destinationFolder.getChildFile (wanted).getFullPathName());
            writeDebugLog ("Using new name: " + chosen.getFileName());
        }
        return chosen;
    }

    bool createZipFile (const juce::File& folder, const juce::File& zipFile)
    {
        try
        {
            writeDebugLog ("=== Starting ZIP file creation (JUCE ZipFile::Builder)");
            writeDebugLog ("Source directory: " + folder.getFullPathName());
            writeDebugLog ("ZIP output: " + zipFile.getFullPathName());

            if (zipFile == juce::File() || folder == juce::File())
            {
                writeDebugLog ("ZIP file was not created!");
                return false;
            }

            const auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
            if (files.isEmpty())
            {
                writeDebugLog ("No files found to zip!");
                return false;
            }
            writeDebugLog ("Found " + juce::String (files.size()) + " files to zip");

            juce::ZipFile::Builder builder;
            for (const auto& file : files)
            {
                if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                    continue;
                writeDebugLog ("Adding file to ZIP: " + file.getFileName());
                builder.addFile (file, 6, file.getFileName());
                writeDebugLog ("  Added successfully");
            }

            // The archive is a new file: a leftover of its name is never appended to or
            // replaced, a link of its name is never followed, and a broken write is never taken
            // for an archive. It is written aside and takes its name only when complete.
            bool opened = false, written = false;
            const bool placed = writeNewFileAtomically (zipFile, [&] (juce::OutputStream& out)
            {
                opened = true;
                writeDebugLog ("Created output stream, writing ZIP...");
                written = builder.writeToStream (out, nullptr);
                return written;
            });

            if (! placed)
            {
                if (! opened)
                    writeDebugLog ("Failed to create output stream for ZIP!");
                else if (! written)
                    writeDebugLog ("Writing the ZIP archive failed: a file could not be read");
                else
                    writeDebugLog ("ZIP file was not created!");
                return false;
            }
            writeDebugLog ("ZIP archive created successfully");

            if (zipFile.existsAsFile())
            {
                writeDebugLog ("ZIP file verified: " + zipFile.getFullPathName());
                writeDebugLog ("ZIP file size: " + juce::String (zipFile.getSize()) + " bytes");
                return true;
            }

            writeDebugLog ("ZIP file was not created!");
            return false;
        }
        catch (const std::exception& e)
        {
            writeDebugLog ("Exception in createZipFile: " + juce::String (e.what()));
            return false;
        }
    }
}
