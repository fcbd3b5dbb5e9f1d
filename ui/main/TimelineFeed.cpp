/*
 * Builds the timeline's list in one pass over the engine's, in the same order, copying the playing
 * values and asking the two callbacks for what the engine does not know: the button and the page.
 */
#include "ui/main/TimelineFeed.h"
#include "ui/main/PlaybackPresentation.h"

namespace zentrel::ui
{
    using namespace zentrel::model;

    std::vector<TimelineEntry> toTimelineEntries (const std::vector<zentrel::playback::PlayingEntryState>& engineList,
                                                  const std::function<SongButton* (const SlotData*)>& findButton,
                                                  const std::function<int (const SlotData*)>& findPageIndex)
    {
        std::vector<TimelineEntry> list;
        list.reserve (engineList.size());

        for (auto& source : engineList)
        {
            // An empty findButton counts as finding nothing, so the result is then an empty list.
            // The lookup runs before the slot is tested, so findButton has to accept a null
            // record.
            auto* button = findButton ? findButton (source.slot) : nullptr;
            if (button == nullptr || source.slot == nullptr)
                continue;

            const auto& slot = *source.slot;
            TimelineEntry e;
            e.button = button;
            e.title = playingTitle (source);
            e.colour = slot.colour;
            e.position = source.position;
            e.length = source.length;
            e.remaining = source.remaining;
            // A scene keeps the entry's own defaults for trims, loop, exclusive and paused; a
            // playlist keeps them for the trims alone.
            if (! source.isScene)
            {
                // Trims show on a single file only; a playlist runs through its items.
                if (! source.isPlaylist)
                {
                    e.startTrim = source.startTrim;
                    e.endTrim = source.endTrim;
                }
                e.loop = source.loop;
                e.exclusive = source.exclusive;
                e.paused = source.paused;
            }
            // -1 stands for "no page" when no lookup was given.
            e.pageIndex = findPageIndex ? findPageIndex (source.slot) : -1;
            e.isScene = source.isScene;
            e.isPlaylist = source.isPlaylist;
            list.push_back (std::move (e));
        }
        return list;
    }
}
