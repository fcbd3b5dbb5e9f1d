#include "ui/main/TimelineFeed.h"

std::vector<TimelineEntry> toTimelineEntries (const std::vector<zentrel::TimelineEntry>& engineList,
                                              const std::function<SongButton* (const SlotData*)>& findButton)
{
    std::vector<TimelineEntry> list;
    list.reserve (engineList.size());

    for (auto& source : engineList)
    {
        auto* button = findButton ? findButton (source.button) : nullptr;
        if (button == nullptr)
            continue;

        TimelineEntry e;
        e.button = button;
        e.title = source.title;
        e.colour = source.colour;
        e.position = source.position;
        e.length = source.length;
        e.startTrim = source.startTrim;
        e.endTrim = source.endTrim;
        e.loop = source.loop;
        e.exclusive = source.exclusive;
        e.paused = source.paused;
        e.pageIndex = source.pageIndex;
        e.isScene = source.isScene;
        e.isPlaylist = source.isPlaylist;
        list.push_back (std::move (e));
    }
    return list;
}
