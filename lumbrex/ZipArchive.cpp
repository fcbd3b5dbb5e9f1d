#include "lumbrex/ZipArchive.h"

#include "lumbrex/DebugLog.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/NewFiles.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace lumbrex
{
    namespace
    {
        // The archive is written by libzip, which marks its entries as made on Unix and their
        // names as UTF-8: every common extractor (unzip included, which decodes names of entries
        // made on MS-DOS as code page 437) then reads a name such as "Kör – Scène 2.wav" as it is.
        // Entries unpack as plain files readable by all, whatever the modes of the work copies.
        constexpr zip_uint32_t storedFileMode = S_IFREG | 0644;
        constexpr zip_int32_t deflateLevel = 6;

        // Where libzip writes the archive: the stream of the partial file that
        // writeNewFileAtomically hands over, so the archive is never written anywhere else and
        // takes its name only when complete. The archive is new: there is nothing to read.
        struct StreamTarget
        {
            StreamTarget() { zip_error_init (&error); }
            ~StreamTarget() { zip_error_fini (&error); }

            zip_int64_t fail (int zipError, int systemError = 0)
            {
                zip_error_set (&error, zipError, systemError);
                return -1;
            }

            juce::OutputStream* out = nullptr;
            zip_int64_t end = 0;   // the furthest byte written, for seeks from the end
            zip_error_t error;
        };

        zip_int64_t writeToStream (void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
        {
            auto& target = *static_cast<StreamTarget*> (state);
            // As a number: the commands that libzip versions add later all land in `default`.
            switch ((int) command)
            {
                case ZIP_SOURCE_SUPPORTS:
                    return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                           ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                           ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                           ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                           ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);

                case ZIP_SOURCE_STAT:
                    // Nothing there yet: libzip starts a new archive.
                    return target.fail (ZIP_ER_READ, ENOENT);

                case ZIP_SOURCE_OPEN:
                case ZIP_SOURCE_CLOSE:
                case ZIP_SOURCE_FREE:
                case ZIP_SOURCE_ROLLBACK_WRITE:   // the partial file is removed by its owner
                case ZIP_SOURCE_REMOVE:
                    return 0;

                case ZIP_SOURCE_ERROR:
                    return zip_error_to_data (&target.error, data, length);

                case ZIP_SOURCE_BEGIN_WRITE:
                    if (target.out == nullptr || target.out->getPosition() != 0)
                        return target.fail (ZIP_ER_WRITE);
                    target.end = 0;
                    return 0;

                case ZIP_SOURCE_WRITE:
                    if (! target.out->write (data, (size_t) length))
                        return target.fail (ZIP_ER_WRITE, errno);
                    target.end = std::max (target.end, (zip_int64_t) target.out->getPosition());
                    return (zip_int64_t) length;

                case ZIP_SOURCE_SEEK_WRITE:
                {
                    const auto* args = ZIP_SOURCE_GET_ARGS (zip_source_args_seek_t, data, length, &target.error);
                    if (args == nullptr)
                        return -1;
                    zip_int64_t base = 0;
                    if (args->whence == SEEK_CUR)
                        base = (zip_int64_t) target.out->getPosition();
                    else if (args->whence == SEEK_END)
                        base = target.end;
                    else if (args->whence != SEEK_SET)
                        return target.fail (ZIP_ER_INVAL);
                    const auto position = base + args->offset;
                    if (position < 0 || ! target.out->setPosition (position))
                        return target.fail (ZIP_ER_SEEK, errno);
                    return 0;
                }

                case ZIP_SOURCE_TELL_WRITE:
                    return (zip_int64_t) target.out->getPosition();

                case ZIP_SOURCE_COMMIT_WRITE:
                    target.out->flush();
                    return 0;

                default:   // reading, among others: the archive is only ever written
                    return target.fail (ZIP_ER_OPNOTSUPP);
            }
        }

        struct Discard
        {
            void operator() (zip_t* archive) const { zip_discard (archive); }
        };
        using Archive = std::unique_ptr<zip_t, Discard>;

        // Adds `file` at the archive's root under its own name. Empty on success, else why not.
        juce::String addEntry (zip_t* archive, const juce::File& file)
        {
            zip_error_t error;
            zip_error_init (&error);
            auto* source = zip_source_file_create (file.getFullPathName().toRawUTF8(), 0, -1, &error);
            if (source == nullptr)
            {
                const juce::String reason (zip_error_strerror (&error));
                zip_error_fini (&error);
                return reason;
            }
            zip_error_fini (&error);

            const auto index = zip_file_add (archive, file.getFileName().toRawUTF8(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
            {
                zip_source_free (source);
                return zip_strerror (archive);
            }
            if (zip_set_file_compression (archive, (zip_uint64_t) index, ZIP_CM_DEFLATE, (zip_uint32_t) deflateLevel) != 0
                || zip_file_set_external_attributes (archive, (zip_uint64_t) index, 0, ZIP_OPSYS_UNIX, storedFileMode << 16) != 0)
                return zip_strerror (archive);
            return {};
        }
    }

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
            writeDebugLog ("=== Starting ZIP file creation (libzip)");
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

            // Declared before the archive, which refers to it until it is closed or discarded.
            StreamTarget target;
            Archive archive;
            {
                zip_error_t error;
                zip_error_init (&error);
                auto* source = zip_source_function_create (writeToStream, &target, &error);
                if (source != nullptr)
                {
                    archive.reset (zip_open_from_source (source, ZIP_CREATE | ZIP_TRUNCATE, &error));
                    if (archive == nullptr)
                        zip_source_free (source);
                }
                if (archive == nullptr)
                    writeDebugLog ("Could not start the ZIP archive: " + juce::String (zip_error_strerror (&error)));
                zip_error_fini (&error);
                if (archive == nullptr)
                    return false;
            }

            for (const auto& file : files)
            {
                if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                    continue;
                writeDebugLog ("Adding file to ZIP: " + file.getFileName());
                if (const auto failure = addEntry (archive.get(), file); failure.isNotEmpty())
                {
                    writeDebugLog ("Could not add " + file.getFileName() + " to the ZIP archive: " + failure);
                    return false;
                }
                writeDebugLog ("  Added successfully");
            }

            // The archive is a new file: a leftover of its name is never appended to or
            // replaced, a link of its name is never followed, and a broken write is never taken
            // for an archive. It is written aside and takes its name only when complete.
            bool opened = false, written = false;
            juce::String writeFailure;
            const bool placed = writeNewFileAtomically (zipFile, [&] (juce::OutputStream& out)
            {
                opened = true;
                writeDebugLog ("Created output stream, writing ZIP...");
                target.out = &out;
                // libzip reads the files and compresses them now; closing frees the archive.
                written = zip_close (archive.get()) == 0;
                if (written)
                    archive.release();
                else
                    writeFailure = zip_strerror (archive.get());
                target.out = nullptr;
                return written;
            });

            if (! placed)
            {
                if (! opened)
                    writeDebugLog ("Failed to create output stream for ZIP!");
                else if (! written)
                    writeDebugLog ("Writing the ZIP archive failed: " + writeFailure);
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
