#pragma once

#include "ui/main/PlaybackTimeline.h"
#include "playback/PlaybackEngine.h"

#include <functional>

namespace zentrel::ui
{
    // Turns the playback engine's state of the playing list into the timeline's badges. The
    // engine knows slots by their records; findButton names the slot button that holds a record
    // (null when none does, and such an entry is left out) and findPageIndex the page it is on.
    std::vector<TimelineEntry> toTimelineEntries (const std::vector<zentrel::playback::PlayingEntryState>& engineList,
                                                  const std::function<SongButton* (const zentrel::model::SlotData*)>& findButton,
                                                  const std::function<int (const zentrel::model::SlotData*)>& findPageIndex);
}
