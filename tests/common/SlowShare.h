#pragma once

#include <juce_core/juce_core.h>

#include <linux/fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zentrel::test
{
    // A network share that answers, slowly: a file system of the test's own mounted over a folder
    // through /dev/fuse that serves, read-only, what the folder held before, each question of the
    // system (a look at a name, its attributes, an open, a read, a listing) answered after
    // `msPerQuestion`, several side by side, as a share over a slow network or a VPN does. By
    // default nothing is cached by the system (names and attributes time out at once), so every
    // look at a path asks the share; `cacheAnswersFor` lets the system keep what it was told of a
    // name for a while, as a network client does (a second or so), so that an open right after a
    // look at the same file asks only what it must.
    //
    // `hang` makes one name stand for a file another machine holds (or a cloud file still being
    // fetched): its lookup is never answered, while its neighbours answer at the share's pace.
    // `stop` makes the whole share stop answering. `release` ends the file system: what waits on
    // it returns (finding nothing), and the folder beneath answers again. It runs at the latest
    // when the object goes, so no thread of the test process stays held.
    //
    // The mount is seen by the whole mount namespace, so a test run gives itself one of its own.
    // Needs the right to mount and "/dev/fuse"; `isMounted` says whether it could.
    class SlowShare
    {
    public:
        explicit SlowShare (const juce::File& folderToServe, int msPerQuestionAtFirst = 0, int servingThreads = 8)
            : folder (folderToServe), msPerQuestion (msPerQuestionAtFirst)
        {
            // Opened before the mount: the share's answers come from beneath it.
            root = ::open (folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            device = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK);
            wake = ::eventfd (0, EFD_CLOEXEC);
            if (root >= 0 && device >= 0 && wake >= 0)
            {
                const auto options = "fd=" + std::to_string (device) + ",rootmode=40000,user_id=" + std::to_string (::geteuid())
                                   + ",group_id=" + std::to_string (::getegid());
                mounted = ::mount ("zentrel-slow-share", folder.getFullPathName().toRawUTF8(), "fuse",
                                   MS_NOSUID | MS_NODEV | MS_RDONLY, options.c_str()) == 0;
            }
            if (! mounted)
            {
                for (const int fd : { root, device, wake })
                    if (fd >= 0)
                        ::close (fd);
                return;
            }
            nodes[FUSE_ROOT_ID] = ".";
            ids["."] = FUSE_ROOT_ID;

            // A question the share has read waits, unkillable, until it is answered or the device
            // closes. Were the device in the process's own table of descriptors, a thread of the
            // test held by a hanging name would hold it open, and a test killed (a crash, a time
            // out) would never end. So the serving threads keep it in a table of their own, gone
            // with them: the file system ends when they do, however the process ends.
            server = std::thread ([this, servingThreads]
            {
                const bool own = ::unshare (CLONE_FILES) == 0;
                if (own)
                {
                    // The copy keeps the share's descriptors alone: nothing else of the process
                    // stays open because of it.
                    int kept[] = { root, device, wake };
                    std::sort (std::begin (kept), std::end (kept));
                    unsigned from = 0;
                    for (const int fd : kept)
                    {
                        if ((unsigned) fd > from)
                            ::close_range (from, (unsigned) fd - 1, 0);
                        from = (unsigned) fd + 1;
                    }
                    ::close_range (from, ~0u, 0);
                }
                {
                    const std::lock_guard<std::mutex> l (lock);
                    ownTable = own;
                    serverStarted = true;
                }
                changed.notify_all();
                std::vector<std::thread> helpers;
                for (int k = 1; k < servingThreads; ++k)
                    helpers.emplace_back ([this] { serve(); });
                serve();
                for (auto& helper : helpers)
                    helper.join();
                // Ends the file system now: every question not answered (a hanging name's) returns.
                ::close (device);
                ::close (root);
            });
            std::unique_lock<std::mutex> l (lock);
            changed.wait (l, [this] { return serverStarted; });
            if (ownTable)
            {
                ::close (device);
                ::close (root);
            }
        }

        ~SlowShare()
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                watchdogEnded = true;
            }
            changed.notify_all();
            if (watchdog.joinable())
                watchdog.join();
            release();
        }

        bool isMounted() const { return mounted; }

        // From the next question on.
        void setMsPerQuestion (int ms) { msPerQuestion = ms; }

        // How long the system may keep a name and its attributes it was told, from the next answer
        // on. A name that failed to be found, and one that hangs, are never kept.
        void cacheAnswersFor (int ms) { cacheMs = ms; }

        // The lookup of this path (relative to the folder, "name" or "sub/name") is never answered
        // until `release`.
        void hang (const juce::String& relativePath)
        {
            const std::lock_guard<std::mutex> l (lock);
            hanging.insert (relativePath.toStdString());
        }

        // No question is answered from now on, those already asked included, until `release`.
        void stop()
        {
            const std::lock_guard<std::mutex> l (lock);
            stopped = true;
        }

        void release()
        {
            // Whoever calls second (the test, the watchdog) returns only once the share is gone.
            const std::lock_guard<std::mutex> whole (releasing);
            {
                const std::lock_guard<std::mutex> l (lock);
                if (released || ! mounted)
                    return;
                released = true;
            }
            changed.notify_all();
            const uint64_t one = 1;
            [[maybe_unused]] const auto woken = ::write (wake, &one, sizeof (one));
            server.join();
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
            ::close (wake);
        }

        // Releases the share from a thread of its own after `ms` unless it was released before: a
        // step that wrongly waits for the share then ends, late, and the test can tell.
        void releaseAfter (int ms)
        {
            watchdog = std::thread ([this, ms]
            {
                {
                    std::unique_lock<std::mutex> l (lock);
                    if (changed.wait_for (l, std::chrono::milliseconds (ms), [this] { return released || watchdogEnded; }))
                        return;
                    releasedByWatchdog = true;
                }
                release();
            });
        }

        bool wasReleasedByWatchdog() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return releasedByWatchdog;
        }

    private:
        using Clock = std::chrono::steady_clock;

        struct Reply
        {
            int error = 0;          // an errno, or 0
            std::vector<char> data;
        };

        void serve()
        {
            // Big enough for any request the kernel sends a read-only share (it refuses less than
            // FUSE_MIN_READ_BUFFER).
            std::vector<char> buffer (64 * 1024);
            for (;;)
            {
                pollfd ready[2] = { { device, POLLIN, 0 }, { wake, POLLIN, 0 } };
                if (::poll (ready, 2, -1) < 0 && errno != EINTR)
                    return;
                if (ready[1].revents != 0)
                    return;
                // Several threads wait for the same device: the one that finds it empty waits again.
                const auto length = ::read (device, buffer.data(), buffer.size());
                if (length < 0)
                {
                    if (errno == EAGAIN || errno == EINTR || errno == ENOENT)
                        continue;
                    return;   // ENODEV: the file system is gone
                }
                if ((size_t) length >= sizeof (fuse_in_header))
                    answer (buffer.data(), (size_t) length);
            }
        }

        void answer (const char* request, size_t length)
        {
            fuse_in_header in;
            std::memcpy (&in, request, sizeof (in));
            const char* args = request + sizeof (in);
            const size_t argsLength = length - sizeof (in);

            // Nothing waits on these: they are answered at once, or not at all.
            switch (in.opcode)
            {
                case FUSE_INIT:      return send (in, init (args, argsLength));
                case FUSE_DESTROY:   return send (in, {});
                case FUSE_FORGET:
                case FUSE_BATCH_FORGET:
                case FUSE_INTERRUPT: return;   // node ids are kept for the share's life; a question asked is answered anyway
                default: break;
            }

            const auto due = Clock::now() + std::chrono::milliseconds (msPerQuestion.load());
            std::string path;
            {
                std::unique_lock<std::mutex> l (lock);
                const auto node = nodes.find (in.nodeid);
                path = node != nodes.end() ? node->second : std::string();
                if (in.opcode == FUSE_LOOKUP && argsLength > 0)
                {
                    path = childPath (path, std::string (args, strnlen (args, argsLength)));
                    // Left unanswered: the kernel ends it when the device closes.
                    if (hanging.count (path) > 0)
                        return;
                }
                changed.wait_until (l, due, [this] { return released; });
                if (released || stopped)
                    return;
            }
            send (in, question (in, path, args));
        }

        Reply init (const char* args, size_t argsLength)
        {
            // A kernel before 7.36 sends the shorter form: only its first fields are read.
            fuse_init_in in {};
            std::memcpy (&in, args, std::min (argsLength, sizeof (in)));
            fuse_init_out out {};
            out.major = FUSE_KERNEL_VERSION;
            // The older of the kernel's and this header's: each side speaks what both know.
            out.minor = std::min<uint32_t> (in.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = in.max_readahead;
            // Lookups in one folder side by side: without it, one that hangs holds every other
            // name of its folder.
            out.flags = in.flags & FUSE_PARALLEL_DIROPS;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            // A kernel (or this header) before 7.23 takes the older, shorter form.
            const size_t size = out.minor < 23 ? FUSE_COMPAT_22_INIT_OUT_SIZE : sizeof (out);
            Reply reply;
            reply.data.assign ((const char*) &out, (const char*) &out + size);
            return reply;
        }

        Reply question (const fuse_in_header& in, const std::string& path, const char* args)
        {
            Reply reply;
            const auto failed = [&reply] (int error) { reply.error = error; return reply; };
            switch (in.opcode)
            {
                case FUSE_LOOKUP:
                {
                    struct stat info;
                    if (::fstatat (root, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                        return failed (errno);
                    fuse_entry_out out {};
                    out.nodeid = nodeFor (path);
                    out.attr = attrOf (info);
                    const auto kept = cacheMs.load();
                    out.entry_valid = out.attr_valid = (uint64_t) (kept / 1000);
                    out.entry_valid_nsec = out.attr_valid_nsec = (uint32_t) (kept % 1000) * 1000000u;
                    return withData (reply, out);
                }
                case FUSE_GETATTR:
                {
                    struct stat info;
                    if (::fstatat (root, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                        return failed (errno);
                    fuse_attr_out out {};
                    out.attr = attrOf (info);
                    const auto kept = cacheMs.load();
                    out.attr_valid = (uint64_t) (kept / 1000);
                    out.attr_valid_nsec = (uint32_t) (kept % 1000) * 1000000u;
                    return withData (reply, out);
                }
                case FUSE_READLINK:
                {
                    // As written: an absolute target is followed from "/", out of the share.
                    reply.data.resize (PATH_MAX);
                    const auto length = ::readlinkat (root, path.c_str(), reply.data.data(), reply.data.size());
                    if (length < 0)
                        return failed (errno);
                    reply.data.resize ((size_t) length);
                    return reply;
                }
                case FUSE_OPEN:
                {
                    fuse_open_in opening;
                    std::memcpy (&opening, args, sizeof (opening));
                    if ((opening.flags & O_ACCMODE) != O_RDONLY)
                        return failed (EROFS);
                    const int file = ::openat (root, path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (file < 0)
                        return failed (errno);
                    fuse_open_out out {};
                    out.fh = (uint64_t) file;
                    return withData (reply, out);
                }
                case FUSE_READ:
                {
                    fuse_read_in asked;
                    std::memcpy (&asked, args, sizeof (asked));
                    reply.data.resize (asked.size);
                    const auto length = ::pread ((int) asked.fh, reply.data.data(), asked.size, (off_t) asked.offset);
                    if (length < 0)
                        return failed (errno);
                    reply.data.resize ((size_t) length);
                    return reply;
                }
                case FUSE_RELEASE:
                {
                    fuse_release_in ended;
                    std::memcpy (&ended, args, sizeof (ended));
                    ::close ((int) ended.fh);
                    return reply;
                }
                case FUSE_FLUSH:
                    return reply;
                case FUSE_OPENDIR:
                {
                    // The listing is read whole here; READDIR hands it out from its offset.
                    const int opened = ::openat (root, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (opened < 0)
                        return failed (errno);
                    DIR* dir = ::fdopendir (opened);
                    if (dir == nullptr)
                    {
                        ::close (opened);
                        return failed (ENOMEM);
                    }
                    std::vector<Listed> listing;
                    while (const auto* entry = ::readdir (dir))
                        listing.push_back ({ entry->d_ino, entry->d_type, entry->d_name });
                    ::closedir (dir);
                    const std::lock_guard<std::mutex> l (lock);
                    fuse_open_out out {};
                    out.fh = ++lastListing;
                    listings[out.fh] = std::move (listing);
                    return withData (reply, out);
                }
                case FUSE_READDIR:
                {
                    fuse_read_in asked;
                    std::memcpy (&asked, args, sizeof (asked));
                    const std::lock_guard<std::mutex> l (lock);
                    const auto listing = listings.find (asked.fh);
                    if (listing == listings.end())
                        return failed (EBADF);
                    for (auto k = asked.offset; k < listing->second.size(); ++k)
                    {
                        const auto& item = listing->second[k];
                        fuse_dirent entry {};
                        entry.ino = item.ino;
                        entry.off = k + 1;   // where the next read goes on
                        entry.namelen = (uint32_t) item.name.size();
                        entry.type = item.type;
                        const auto size = FUSE_DIRENT_SIZE (&entry);
                        if (reply.data.size() + size > asked.size)
                            break;
                        const auto at = reply.data.size();
                        reply.data.resize (at + size, 0);
                        std::memcpy (reply.data.data() + at, &entry, FUSE_NAME_OFFSET);
                        std::memcpy (reply.data.data() + at + FUSE_NAME_OFFSET, item.name.data(), item.name.size());
                    }
                    return reply;
                }
                case FUSE_RELEASEDIR:
                {
                    fuse_release_in ended;
                    std::memcpy (&ended, args, sizeof (ended));
                    const std::lock_guard<std::mutex> l (lock);
                    listings.erase (ended.fh);
                    return reply;
                }
                case FUSE_STATFS:
                {
                    struct statvfs disk;
                    if (::fstatvfs (root, &disk) != 0)
                        return failed (errno);
                    fuse_statfs_out out {};
                    out.st.blocks = disk.f_blocks;
                    out.st.bfree = disk.f_bfree;
                    out.st.bavail = disk.f_bavail;
                    out.st.files = disk.f_files;
                    out.st.ffree = disk.f_ffree;
                    out.st.bsize = (uint32_t) disk.f_bsize;
                    out.st.namelen = (uint32_t) disk.f_namemax;
                    out.st.frsize = (uint32_t) disk.f_frsize;
                    return withData (reply, out);
                }
                case FUSE_ACCESS:
                {
                    fuse_access_in wanted;
                    std::memcpy (&wanted, args, sizeof (wanted));
                    if ((wanted.mask & W_OK) != 0)
                        return failed (EROFS);
                    return ::faccessat (root, path.c_str(), (int) wanted.mask, 0) == 0 ? reply : failed (errno);
                }
                default:
                    // Extended attributes and the rest: the kernel stops asking once told.
                    return failed (ENOSYS);
            }
        }

        void send (const fuse_in_header& in, const Reply& reply)
        {
            fuse_out_header out {};
            out.unique = in.unique;
            out.error = -reply.error;
            const size_t dataLength = reply.error == 0 ? reply.data.size() : 0;
            out.len = (uint32_t) (sizeof (out) + dataLength);
            iovec parts[2] = { { &out, sizeof (out) }, { const_cast<char*> (reply.data.data()), dataLength } };
            // Fails only for a question the kernel no longer waits for (interrupted, or the file
            // system going): nobody is there to tell.
            [[maybe_unused]] const auto written = ::writev (device, parts, dataLength > 0 ? 2 : 1);
        }

        template <typename Out>
        static Reply& withData (Reply& reply, const Out& out)
        {
            reply.data.assign ((const char*) &out, (const char*) &out + sizeof (out));
            return reply;
        }

        static fuse_attr attrOf (const struct stat& info)
        {
            fuse_attr a {};
            a.ino = info.st_ino;
            a.size = (uint64_t) info.st_size;
            a.blocks = (uint64_t) info.st_blocks;
            a.atime = (uint64_t) info.st_atim.tv_sec;
            a.mtime = (uint64_t) info.st_mtim.tv_sec;
            a.ctime = (uint64_t) info.st_ctim.tv_sec;
            a.atimensec = (uint32_t) info.st_atim.tv_nsec;
            a.mtimensec = (uint32_t) info.st_mtim.tv_nsec;
            a.ctimensec = (uint32_t) info.st_ctim.tv_nsec;
            a.mode = info.st_mode;
            a.nlink = (uint32_t) info.st_nlink;
            a.uid = info.st_uid;
            a.gid = info.st_gid;
            a.rdev = (uint32_t) info.st_rdev;
            a.blksize = (uint32_t) info.st_blksize;
            return a;
        }

        static std::string childPath (const std::string& parent, const std::string& name)
        {
            return parent == "." || parent.empty() ? name : parent + "/" + name;
        }

        // One node id per path for the share's life: a name looked at again (every look, where
        // nothing is cached) keeps its id, so the kernel keeps its inode.
        uint64_t nodeFor (const std::string& path)
        {
            const std::lock_guard<std::mutex> l (lock);
            const auto known = ids.find (path);
            if (known != ids.end())
                return known->second;
            const auto id = ++lastNode;
            ids[path] = id;
            nodes[id] = path;
            return id;
        }

        struct Listed
        {
            ino_t ino;
            unsigned char type;
            std::string name;
        };

        const juce::File folder;
        int root = -1, device = -1, wake = -1;
        bool mounted = false, serverStarted = false, ownTable = false;
        std::atomic<int> msPerQuestion;
        std::atomic<int> cacheMs { 0 };
        std::thread server;
        std::mutex releasing;
        mutable std::mutex lock;
        std::condition_variable changed;
        std::map<uint64_t, std::string> nodes;
        std::map<std::string, uint64_t> ids;
        uint64_t lastNode = FUSE_ROOT_ID;
        std::set<std::string> hanging;
        std::map<uint64_t, std::vector<Listed>> listings;
        uint64_t lastListing = 0;
        bool stopped = false, released = false, releasedByWatchdog = false, watchdogEnded = false;
        std::thread watchdog;
    };
}
