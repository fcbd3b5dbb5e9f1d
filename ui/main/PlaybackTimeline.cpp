/*
 * Shows the playing slots as badges that slide along a strip past a fixed playhead in its middle.
 * Snapshots come in through setPlayingSlots, which compares them with the current list and
 * repaints only when something visible has changed. A changed list goes through a fixed order:
 * updateLayout places the badges, updateOverflowBadges derives compact copies from those places,
 * and refreshHover then looks up what lies under the mouse. Slots that drop out of a snapshot move
 * to a second list, which a timer dims until they are gone. Mouse presses are tested against the
 * same rectangles that are painted and passed on through callbacks.
 */
#include "ui/main/PlaybackTimeline.h"
#include "ui/main/SlotIcons.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        // The spacing is two pixels more than the badge height, which leaves a narrow gap between
        // lanes. A change to any of these three also affects the fixed 82 in laneY.
        constexpr int badgeHeight = 26;
        constexpr int laneSpacing = 28;
        constexpr int laneCount = 3;

        // Pixel offsets from seconds; values far outside the strip are held to a sane range so a
        // broken length cannot overflow the integer geometry.
        int toPixels (double value)
        {
            // NaN and infinity are caught first, because limiting does not remove a NaN and
            // casting one to int is undefined.
            if (! std::isfinite (value))
                return 0;
            return (int) juce::jlimit (-1.0e6, 1.0e6, value);
        }

        const char* typeIconName (const TimelineEntry& e)
        {
            // The scene flag is tested first, so it decides when both flags are set.
            if (e.isScene)    return "clapperboardsolidfull_svg";
            if (e.isPlaylist) return "listsolidfull_svg";
            return "musicsolidfull_svg";
        }

        bool sameSlot (const TimelineEntry& a, const TimelineEntry& b)
        {
            // Identity is the address of the button, not the title, so two slots with the same
            // title stay separate badges.
            return a.button.getComponent() == b.button.getComponent();
        }

        // Whether two snapshots list the same slots with the same settings (the positions compared
        // too, or not).
        bool sameContent (const std::vector<TimelineEntry>& a, const std::vector<TimelineEntry>& b, bool comparePositions = true)
        {
            // The comparison goes pair by pair, so the same slots in another order count as a
            // change. Opacity and the rectangles are left out because the timeline sets those
            // itself.
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
            {
                const auto& x = a[i];
                const auto& y = b[i];
                if (! sameSlot (x, y) || x.title != y.title || x.colour != y.colour
                    || (comparePositions && (x.position != y.position || x.remaining != y.remaining))
                    || x.length != y.length || x.startTrim != y.startTrim || x.endTrim != y.endTrim || x.loop != y.loop
                    || x.exclusive != y.exclusive || x.paused != y.paused || x.pageIndex != y.pageIndex
                    || x.isScene != y.isScene || x.isPlaylist != y.isPlaylist)
                    return false;
            }
            return true;
        }

        // Milliseconds between fade steps. With 0.05 of opacity lost per step, a badge is gone
        // after roughly 20 steps, about a third of a second.
        constexpr int fadeIntervalMs = 16;
    }

    //==============================================================================
    PlaybackTimeline::PlaybackTimeline() = default;

    PlaybackTimeline::~PlaybackTimeline()
    {
        // The timer callback works on the badge lists, so it is stopped before they are destroyed.
        stopTimer();
    }

    juce::String PlaybackTimeline::formatRemaining (double seconds)
    {
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // ends up as zero.
        if (! (seconds > 0.0))
            seconds = 0.0;
        // The cap comes before the cast, since a value too large for the integer would make it
        // undefined. Decimals are cut and there is no hour part: 125.9 gives "2:05" and 3725 gives
        // "62:05".
        const auto whole = (juce::int64) juce::jmin (seconds, 1.0e12);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    int PlaybackTimeline::laneY (int lane) const
    {
        // Centres the stack of lanes: two spacings of 28 plus one badge of 26 make 82. In a strip
        // 120 high the lanes start at 19, 47 and 75.
        return (getHeight() - 82) / 2 + laneSpacing * lane;
    }

    double PlaybackTimeline::endOf (const TimelineEntry& e) const
    {
        // The end trim is a position measured from the beginning, not an amount cut off the end.
        // Zero or less means untrimmed, and the full length counts.
        return e.endTrim > 0.0 ? e.endTrim : e.length;
    }

    int PlaybackTimeline::laneOfSlot (const SongButton* button) const
    {
        auto it = laneOf.find (button);
        // No lane yet. updateLayout assigns the missing lanes before it asks for any, so its
        // badges do not get this value.
        return it != laneOf.end() ? it->second : -1;
    }

    //==============================================================================
    void PlaybackTimeline::setPlayingSlots (const std::vector<TimelineEntry>& newList)
    {
        // The owner sends a snapshot on every tick of its timer; one that shows nothing new (an
        // empty list while nothing plays, or only paused slots) costs no layout and no repaint.
        if (sameContent (newList, entries))
            return;

        // Only the positions moved: the badges follow them in whole pixels and show whole seconds
        // (the compact ones whole percent), so most updates change nothing on screen and cost no
        // repaint.
        if (sameContent (newList, entries, false))
        {
            // Taken before the positions change, to be compared with the state after the new
            // layout. At 10 pixels per second, with the end at 60, the positions 10.01 and 10.02
            // both give an offset of 499 pixels and 49 seconds left, so nothing is repainted.
            const auto before = shownState();
            // Pairing by index holds because sameContent has just confirmed the same slots in the
            // same order. Updating in place also keeps the opacity of the entries.
            for (size_t i = 0; i < entries.size(); ++i)
            {
                entries[i].position = newList[i].position;
                entries[i].remaining = newList[i].remaining;
            }
            updateLayout();
            updateOverflowBadges();
            if (shownState() != before)
            {
                refreshHover();
                repaint();
            }
            return;
        }

        std::vector<TimelineEntry> fading;

        // A slot missing from the new list starts to fade where it was last drawn: the copy keeps
        // its bounds, which no later layout touches.
        for (auto& old : entries)
        {
            const bool stillThere = std::any_of (newList.begin(), newList.end(),
                                                 [&old] (const TimelineEntry& e) { return sameSlot (e, old); });
            if (! stillThere)
            {
                auto copy = old;
                copy.opacity = 1.0f;
                fading.push_back (std::move (copy));
            }
        }

        // Badges already fading are carried over with the opacity they have reached, even when
        // their slot has started again and is listed anew.
        for (auto& f : fadingEntries)
            if (f.opacity > 0.0f)
                fading.push_back (f);

        fadingEntries = std::move (fading);
        entries = newList;
        for (auto& e : entries)
            e.opacity = 1.0f;

        // The order matters: the overflow badges are derived from the bounds set by the layout,
        // and the hover test reads both lists.
        updateLayout();
        updateOverflowBadges();
        refreshHover();
        repaint();
        startFadeTimerIfNeeded();
    }

    juce::String PlaybackTimeline::remainingText (const TimelineEntry& e) const
    {
        if (e.isScene)
            return formatRemaining (e.length - e.position);
        // A remaining time of zero or more is taken from the entry as it is. A negative one means
        // it is not given, and the time is worked out from the end and the position.
        return formatRemaining (e.remaining >= 0.0 ? e.remaining : endOf (e) - e.position);
    }

    juce::String PlaybackTimeline::percentText (const TimelineEntry& c) const
    {
        double fraction;
        if (c.isScene)
        {
            fraction = c.position / juce::jmax (c.length, 0.01);
        }
        else
        {
            const double start = c.startTrim;
            const double end = endOf (c);
            // Progress within the trimmed part: start 10, end 50 and position 20 give 10 / 40,
            // shown as 25%. The lower bound of 0.01 avoids a division by zero when the part has no
            // length.
            fraction = juce::jlimit (0.0, 1.0, (c.position - start) / juce::jmax (end - start, 0.01));
        }
        // Limiting lets a NaN through, so it is caught here and shown as 0%. The format rounds to
        // the nearest whole percent.
        return juce::String::formatted ("%.0f%%", std::isfinite (fraction) ? fraction * 100.0 : 0.0);
    }

    // What the badges show that depends on the positions: their places and their texts.
    juce::String PlaybackTimeline::shownState() const
    {
        // setPlayingSlots relies on this text to decide about repainting. Anything new on a badge
        // that follows the position has to be added here, or it will lag behind on screen.
        juce::String state;
        for (auto& e : entries)
            state << e.bounds.toString() << ' ' << remainingText (e) << ';';
        for (auto& c : overflowBadges)
            state << c.bounds.toString() << ' ' << percentText (c) << ';';
        return state;
    }

    void PlaybackTimeline::startFadeTimerIfNeeded()
    {
        // A running timer is left alone, because starting it again would restart its interval and
        // a quick series of snapshots could hold up the fade.
        if (! fadingEntries.empty() && ! isTimerRunning())
            startTimer (fadeIntervalMs);
    }

    // Playing badges are laid out anew at the new scale; fading ones keep the bounds they had when
    // their slot stopped.
    void PlaybackTimeline::setScale (float pixelsPerSecond)
    {
        scale = pixelsPerSecond;
        updateLayout();
        updateOverflowBadges();
        refreshHover();
        repaint();
    }

    // Removes a slot at once, without a fade, from both lists and from the lane map, whose keys
    // are plain pointers that must not outlive the button. The overflow badges are copies and are
    // rebuilt for the same reason.
    void PlaybackTimeline::forgetSlot (const SongButton* button)
    {
        // Without this check a null argument would match the entries whose own button pointer is
        // null and remove them.
        if (button == nullptr)
            return;

        auto isSlot = [button] (const TimelineEntry& e) { return e.button.getComponent() == button; };
        entries.erase (std::remove_if (entries.begin(), entries.end(), isSlot), entries.end());
        fadingEntries.erase (std::remove_if (fadingEntries.begin(), fadingEntries.end(), isSlot), fadingEntries.end());
        laneOf.erase (button);
        updateLayout();
        updateOverflowBadges();
        refreshHover();
        repaint();
    }

    void PlaybackTimeline::slotGoing (SlotData& slot)
    {
        // Finds the entry by the address of the slot data inside its button; entries without a
        // button are skipped before that address is taken.
        auto holds = [&slot] (const TimelineEntry& e) { return e.getButton() != nullptr && &e.getButton()->data == &slot; };
        const SongButton* button = nullptr;
        for (auto* list : { &entries, &fadingEntries })
            for (auto& e : *list)
                if (button == nullptr && holds (e))
                    button = e.getButton();

        // Called after the loops have ended, because forgetSlot erases from the very lists they
        // walk through.
        if (button != nullptr)
            forgetSlot (button);
    }

    void PlaybackTimeline::updateLayout()
    {
        if (entries.empty())
        {
            laneOf.clear();
        }
        else
        {
            // Lanes are given out in two passes. The first marks those held by slots already
            // known, so a badge never changes lane while it plays. With A in lane 0 and B in lane
            // 1, a snapshot that replaces A by C leaves B where it is and gives C lane 0.
            bool taken[laneCount] = { false, false, false };
            for (auto& e : entries)
            {
                auto it = laneOf.find (e.button.getComponent());
                if (it != laneOf.end() && it->second >= 0 && it->second < laneCount)
                    taken[it->second] = true;
            }

            for (auto& e : entries)
            {
                const SongButton* key = e.button.getComponent();
                if (laneOf.count (key) != 0)
                    continue;

                // Stays 0 when all three lanes are taken, so a fourth slot shares the top lane.
                int lane = 0;
                for (int k = 0; k < laneCount; ++k)
                {
                    if (! taken[k])
                    {
                        lane = k;
                        taken[k] = true;
                        break;
                    }
                }
                laneOf[key] = lane;
            }

            // Drops the slots no longer listed, which frees their lanes for the next layout.
            // Erasing returns the following element, so the loop stays valid while it removes.
            for (auto it = laneOf.begin(); it != laneOf.end();)
            {
                const bool listed = std::any_of (entries.begin(), entries.end(),
                                                 [&it] (const TimelineEntry& e) { return e.button.getComponent() == it->first; });
                it = listed ? std::next (it) : laneOf.erase (it);
            }
        }

        const int middle = getWidth() / 2;

        for (auto& e : entries)
        {
            const int y = laneY (laneOfSlot (e.button.getComponent()));

            if (e.isScene)
            {
                // The left edge lies as far left of the playhead as there is time left, so it
                // reaches the playhead at the end. A short scene is widened to 150 pixels, and the
                // extra width goes to the right without moving that edge.
                const int x = middle - toPixels ((e.length - e.position) * scale);
                const int width = juce::jmax (150, toPixels (scale * e.length));
                e.bounds = { x, y, width, badgeHeight };
                // Empty rectangles contain no point, and a scene has no pause or stop button.
                e.pauseButtonRect = {};
                e.stopButtonRect = {};
            }
            else
            {
                const double start = e.startTrim;
                const double end = endOf (e);
                // Example with a strip 800 wide, 10 pixels per second, start 0 and end 60: the
                // badge is 600 wide. At position 0 it spans -200 to 400, its right edge on the
                // playhead; at 45 it spans 250 to 850.
                const int x = middle - toPixels ((end - e.position) * scale);
                const int width = juce::jmax (100, toPixels (scale * (end - start)));
                e.bounds = { x, y, width, badgeHeight };
                // Both buttons are 16 pixels square, centred in the badge height, with 6 pixels
                // between them and 6 to the right edge. paintBadge reserves 52 pixels for them, so
                // the two places have to change together.
                e.pauseButtonRect = { x + width - 44, y + 5, 16, 16 };
                e.stopButtonRect = { x + width - 22, y + 5, 16, 16 };
            }
        }
    }

    void PlaybackTimeline::updateOverflowBadges()
    {
        overflowBadges.clear();
        const int w = getWidth();
        const int middle = w / 2;

        for (auto& e : entries)
        {
            const int right = e.bounds.getRight();
            // The right edge alone decides, because the time and the buttons sit there. A badge
            // cut off only on the left keeps its full form and gets no compact copy.
            if (right >= 0 && right <= w)
                continue;

            // A full copy, so it carries the button, flags and times that painting and clicking
            // need. It is as old as the last rebuild, which is why each change to the entries is
            // followed by one.
            auto compact = e;
            const int laneTop = e.bounds.getY();
            // The copy goes to the side of the playhead where the centre of the full badge lies.
            // Being 280 wide, it ends 12 pixels left of the playhead or starts 12 pixels right of
            // it.
            const int x = e.bounds.getCentreX() < middle ? middle - 292 : middle + 12;
            compact.bounds = { x, laneTop + 1, 280, 24 };
            compact.pauseButtonRect = { x + 236, laneTop + 5, 16, 16 };
            compact.stopButtonRect = { x + 258, laneTop + 5, 16, 16 };
            overflowBadges.push_back (std::move (compact));
        }
    }

    void PlaybackTimeline::resized()
    {
        updateLayout();
        updateOverflowBadges();
        refreshHover();
    }

    void PlaybackTimeline::refreshHover()
    {
        // The hover indexes name positions in the lists, which have just changed: find what lies
        // under the mouse now.
        setHover (lastMousePosition.has_value() ? hitTestAt (*lastMousePosition) : HoverState());
    }

    void PlaybackTimeline::timerCallback()
    {
        bool removed = false;
        for (auto& f : fadingEntries)
            f.opacity = juce::jmax (0.0f, f.opacity - 0.05f);

        // The sizes before and after tell whether a badge vanished in this tick, which needs a
        // repaint even if the list is now empty.
        const auto before = fadingEntries.size();
        fadingEntries.erase (std::remove_if (fadingEntries.begin(), fadingEntries.end(),
                                             [] (const TimelineEntry& f) { return f.opacity <= 0.0f; }),
                             fadingEntries.end());
        removed = fadingEntries.size() != before;

        // The tick that removes the last fading badge repaints once more, so nothing of it stays;
        // then the timer rests until a slot stops again. The playing badges move with the owner's
        // updates, which repaint by themselves.
        if (! fadingEntries.empty() || removed)
            repaint();
        if (fadingEntries.empty())
            stopTimer();
    }

    //==============================================================================
    PlaybackTimeline::HoverState PlaybackTimeline::hitTestAt (juce::Point<int> p) const
    {
        HoverState h;

        // The badge of a list under the point, and its pause or stop button (scenes have none).
        auto hit = [p] (const auto& badges, int& badge, int& pause, int& stop)
        {
            // The first badge under the point ends the search. A hit on a button sets the index of
            // its badge as well, so the badge is highlighted along with it.
            for (int i = 0; i < (int) badges.size(); ++i)
            {
                auto& b = badges[(size_t) i];
                if (! b.bounds.contains (p))
                    continue;

                badge = i;
                if (! b.isScene)
                {
                    if (b.pauseButtonRect.contains (p))     pause = i;
                    else if (b.stopButtonRect.contains (p)) stop = i;
                }
                return true;
            }
            return false;
        };

        // The compact badges of the overflow lie over the full ones.
        if (! hit (overflowBadges, h.compactBadge, h.compactPause, h.compactStop))
            hit (entries, h.badge, h.pauseButton, h.stopButton);
        return h;
    }

    void PlaybackTimeline::setHover (const HoverState& newHover)
    {
        // Mouse moves come in quick succession; returning here when nothing differs saves a
        // repaint for each of them.
        if (newHover == hover)
            return;

        hover = newHover;
        setMouseCursor (hover.anything() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }

    void PlaybackTimeline::mouseMove (const juce::MouseEvent& e)
    {
        // Kept for refreshHover, since badges also move under a mouse that rests.
        lastMousePosition = e.getPosition();
        setHover (hitTestAt (e.getPosition()));
    }

    void PlaybackTimeline::mouseExit (const juce::MouseEvent&)
    {
        // Forgotten on leaving, so that later updates do not light up a badge at the old place.
        lastMousePosition.reset();
        setHover ({});
    }

    void PlaybackTimeline::mouseDown (const juce::MouseEvent& e)
    {
        // The entries move with every update, so the hover state of the last move may name another
        // badge by now: find what lies under the press itself.
        lastMousePosition = e.getPosition();
        const auto hit = hitTestAt (e.getPosition());
        setHover (hit);

        // Gives null for an index outside the list, so a part that was not hit falls through to
        // the next test.
        auto slotOf = [] (const std::vector<TimelineEntry>& list, int index) -> const TimelineEntry*
        {
            if (index < 0 || index >= (int) list.size())
                return nullptr;
            return &list[(size_t) index];
        };

        // The buttons are tested before the badge body, because a press on a button sets the badge
        // index too and would otherwise also select the page. A press on the body of a compact
        // badge matches none of the tests and does nothing.
        if (auto* c = slotOf (overflowBadges, hit.compactPause))
        {
            // The entry lies in a list that is rebuilt when the callback leads to a new snapshot
            // or forgets the slot, so nothing may read it after the call.
            if (! c->isScene && c->getButton() != nullptr && onPauseClicked)
                onPauseClicked (c->getButton());
            return;
        }
        if (auto* c = slotOf (overflowBadges, hit.compactStop))
        {
            if (! c->isScene && c->getButton() != nullptr && onStopClicked)
                onStopClicked (c->getButton());
            return;
        }
        if (auto* b = slotOf (entries, hit.pauseButton))
        {
            if (! b->isScene && b->getButton() != nullptr && onPauseClicked)
                onPauseClicked (b->getButton());
            return;
        }
        if (auto* b = slotOf (entries, hit.stopButton))
        {
            if (! b->isScene && b->getButton() != nullptr && onStopClicked)
                onStopClicked (b->getButton());
            return;
        }
        if (auto* b = slotOf (entries, hit.badge))
        {
            // Scenes take this way too: a press anywhere on their full badge selects their page.
            if (onPageSelected)
                onPageSelected (b->pageIndex);
        }
    }

    //==============================================================================
    void PlaybackTimeline::paintPauseButton (juce::Graphics& g, juce::Rectangle<int> r, bool paused, bool hovered,
                                             float plainOutline, float hoveredOutline)
    {
        const auto yellow = juce::Colour (0xffffff00);
        g.setColour (hovered ? yellow.withAlpha (hoveredOutline) : juce::Colours::white.withAlpha (plainOutline));
        g.drawRoundedRectangle (r.toFloat(), 3.0f, 1.5f);
        // The icon shows what a press would do, so a paused slot gets the play symbol.
        SlotIcons::draw (g, paused ? "playsolidfull_svg" : "pausesolidfull_svg", r.toFloat().reduced (2.0f),
                         hovered ? yellow : juce::Colours::white, 0.7f);
    }

    // The two outline values are opacities for the plain and the hovered state; full and compact
    // badges pass different ones. The cross is drawn as two diagonals.
    void PlaybackTimeline::paintStopButton (juce::Graphics& g, juce::Rectangle<int> r, bool hovered,
                                            float plainOutline, float hoveredOutline)
    {
        const auto red = juce::Colour (0xffff0000);
        g.setColour (hovered ? red.withAlpha (hoveredOutline) : juce::Colours::white.withAlpha (plainOutline));
        g.drawRoundedRectangle (r.toFloat(), 3.0f, 1.5f);

        const auto x = r.toFloat().reduced (4.0f);
        g.setColour (hovered ? red.withAlpha (0.7f) : juce::Colours::white.withAlpha (0.7f));
        g.drawLine (x.getX(), x.getY(), x.getRight(), x.getBottom(), 2.0f);
        g.drawLine (x.getRight(), x.getY(), x.getX(), x.getBottom(), 2.0f);
    }

    void PlaybackTimeline::paintBadge (juce::Graphics& g, const TimelineEntry& e, int index)
    {
        // The index has to be the position in the entries list, as hitTestAt reports it.
        const bool hovered = hover.badge == index;
        const float alpha = (hovered ? 0.9f : 0.7f) * e.opacity;
        const auto colour = juce::Colour (e.colour);
        const auto area = e.bounds.toFloat();

        g.setColour (colour.withAlpha (alpha));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (colour.brighter (0.3f).withAlpha (alpha));
        g.drawRoundedRectangle (area, 8.0f, 1.5f);

        // The inner area is used up from both ends and the title gets what is left. In a badge of
        // the minimum width of 100, the margins, buttons, glyph and icon use all of it, so neither
        // title nor time has room.
        auto inner = e.bounds.reduced (8, 0);
        juce::Rectangle<int> buttonsArea, glyphArea;
        if (! e.isScene)
        {
            buttonsArea = inner.removeFromRight (52);
            glyphArea = inner.removeFromRight (20);
        }

        const int iconBox = 20;
        // Only reserves the space; the icon itself is placed from the bounds of the badge.
        inner.removeFromLeft (iconBox);
        SlotIcons::draw (g, typeIconName (e),
                         { (float) e.bounds.getX() + 10.0f, (float) e.bounds.getY() + 2.0f,
                           (float) (iconBox - 4), (float) (e.bounds.getHeight() - 4) },
                         juce::Colours::white, 0.6f);
        inner.removeFromLeft (4);

        const auto timeText = remainingText (e);
        const juce::Font timeFont (12.0f);
        // Limited to the width still free, so the time cannot reach into the icon. The title then
        // gives way and is shortened with dots.
        const int timeWidth = juce::jmin (inner.getWidth(), timeFont.getStringWidth (timeText) + 8);
        auto timeArea = inner.removeFromRight (timeWidth);

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (13.0f));
        g.drawText (e.title, inner, juce::Justification::centredLeft, true);

        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (timeFont);
        g.drawText (timeText, timeArea, juce::Justification::centred, false);

        if (e.isScene)
            return;

        // Status glyph: exclusive or looping.
        const auto glyph = glyphArea.withSizeKeepingCentre (14, 14).toFloat();
        // Exclusive comes first, so a slot that is both exclusive and looping shows the exclusive
        // sign.
        if (e.exclusive)
        {
            SlotIcons::draw (g, "playsolidfull_svg", glyph.withWidth (9.0f), juce::Colours::white, 0.7f);
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            g.setFont (juce::Font (11.0f));
            g.drawText ("1", glyph.withX (glyph.getX() + 8.0f).toNearestInt(), juce::Justification::centred, false);
        }
        else if (e.loop)
        {
            SlotIcons::draw (g, "repeatsolidfull_svg", glyph, juce::Colours::white, 0.7f);
        }

        paintPauseButton (g, e.pauseButtonRect, e.paused, hover.pauseButton == index, 0.5f, 1.0f);
        paintStopButton (g, e.stopButtonRect, hover.stopButton == index, 0.5f, 1.0f);
    }

    void PlaybackTimeline::paintCompactBadge (juce::Graphics& g, const TimelineEntry& c, int index)
    {
        const bool hovered = hover.compactBadge == index;
        g.setColour (juce::Colour (0xff1a1a1a).withAlpha (hovered ? 0.95f : 0.85f));
        g.fillRoundedRectangle (c.bounds.toFloat(), 6.0f);

        auto inner = c.bounds.reduced (8, 0);
        auto iconArea = inner.removeFromLeft (20);
        SlotIcons::draw (g, typeIconName (c), iconArea.reduced (2).toFloat(), juce::Colours::white, 0.7f);
        inner.removeFromLeft (4);
        // Ends the text area 4 pixels before the pause button, which leaves 200 pixels for title
        // and percentage together.
        inner.setRight (c.pauseButtonRect.getX() - 4);

        const auto percent = percentText (c);
        const juce::Font percentFont (11.0f);
        auto percentArea = inner.removeFromRight (juce::jmin (inner.getWidth(), percentFont.getStringWidth (percent) + 8));

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (13.0f));
        g.drawText (c.title, inner, juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (percentFont);
        g.drawText (percent, percentArea, juce::Justification::centredRight, false);

        paintPauseButton (g, c.pauseButtonRect, c.paused, hover.compactPause == index, 0.4f, 0.8f);
        paintStopButton (g, c.stopButtonRect, hover.compactStop == index, 0.4f, 0.8f);
    }

    void PlaybackTimeline::paintFadingBadge (juce::Graphics& g, const TimelineEntry& f)
    {
        const auto colour = juce::Colour (f.colour);
        // Starts at the 0.7 of a badge that is not hovered, so the change from playing to fading
        // shows no jump. Icon, time and buttons are left out, as a fading badge does not react to
        // the mouse.
        const float alpha = 0.7f * f.opacity;
        g.setColour (colour.withAlpha (alpha));
        g.fillRoundedRectangle (f.bounds.toFloat(), 8.0f);
        g.setColour (colour.brighter (0.3f).withAlpha (alpha));
        g.drawRoundedRectangle (f.bounds.toFloat(), 8.0f, 1.5f);

        g.setColour (juce::Colours::white.withAlpha (0.5f * f.opacity));
        g.setFont (juce::Font (12.0f));
        g.drawText (f.title, juce::Rectangle<int> (f.bounds.getX() + 8, f.bounds.getY(), juce::jmax (0, f.bounds.getWidth() - 16), f.bounds.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    void PlaybackTimeline::paint (juce::Graphics& g)
    {
        const int w = getWidth(), h = getHeight();
        const float mid = (float) w / 2.0f;

        // Playhead.
        g.setColour (Theme::pick (0xffc0c0c0, 0xff808080));
        juce::Path top, bottom;
        top.addTriangle (mid - 6.0f, 0.0f, mid + 6.0f, 0.0f, mid, 9.0f);
        bottom.addTriangle (mid - 6.0f, (float) h, mid + 6.0f, (float) h, mid, (float) h - 9.0f);
        g.fillPath (top);
        g.fillPath (bottom);
        g.drawLine (mid, 9.0f, mid, (float) h - 9.0f, 1.0f);

        auto reachesIn = [w] (const TimelineEntry& e)
        {
            // Skips badges wholly outside the strip. One that overflows but still reaches in is
            // painted as well as its compact copy.
            return ! e.bounds.isEmpty() && e.bounds.getRight() >= 0 && e.bounds.getX() <= w;
        };

        for (int i = 0; i < (int) entries.size(); ++i)
            if (reachesIn (entries[(size_t) i]))
                paintBadge (g, entries[(size_t) i], i);

        // Painted after the full badges, matching hitTestAt, which tests the compact ones first.
        // They need no range check because they are placed beside the playhead.
        for (int i = 0; i < (int) overflowBadges.size(); ++i)
            paintCompactBadge (g, overflowBadges[(size_t) i], i);

        for (auto& f : fadingEntries)
            if (reachesIn (f))
                paintFadingBadge (g, f);
    }
}
