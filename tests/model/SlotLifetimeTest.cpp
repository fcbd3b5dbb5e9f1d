#include "model/SlotLifetime.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

using namespace zentrel::model;

namespace
{
    // Keeps the address of one slot, as the engine or an editor does, and reads the record when
    // told it goes (the address sanitizer would catch a record that is already gone).
    struct Holder : public SlotLifetimeListener
    {
        explicit Holder (juce::String nameToUse, juce::StringArray* logToUse = nullptr)
            : name (std::move (nameToUse)), log (logToUse) {}

        void slotGoing (SlotData& slot) override
        {
            if (log != nullptr)
                log->add (name + " " + slot.title);
            if (&slot == held)
                held = nullptr;
            if (whenTold)
                whenTold();
        }

        juce::String name;
        juce::StringArray* log;
        SlotData* held = nullptr;
        std::function<void()> whenTold;
    };
}

TEST (SlotLifetime, ListenersAreToldInJoinOrderWhileTheRecordIsWholeAndHandlesReadNull)
{
    juce::StringArray log;
    SlotLifetime lifetime;
    Holder engine ("engine", &log), timeline ("timeline", &log);
    lifetime.addListener (engine);
    lifetime.addListener (timeline);
    lifetime.addListener (engine);   // joining twice is joining once

    auto slot = std::make_unique<SlotData> (2);
    SlotData other (5);
    engine.held = timeline.held = slot.get();
    auto handle = lifetime.handleFor (*slot);
    auto sameHandle = lifetime.handleFor (*slot);
    auto otherHandle = lifetime.handleFor (other);
    EXPECT_EQ (handle.get(), slot.get());
    EXPECT_TRUE (sameHandle);

    // A handle read while the listeners are told already says the slot is gone.
    bool handleNullWhileTold = false;
    engine.whenTold = [&] { handleNullWhileTold = handle.get() == nullptr; };

    lifetime.announceGoing (*slot);
    slot.reset();
    EXPECT_EQ (log, juce::StringArray ({ "engine Slot 3", "timeline Slot 3" }));
    EXPECT_TRUE (handleNullWhileTold);
    EXPECT_EQ (engine.held, nullptr);
    EXPECT_EQ (timeline.held, nullptr);
    EXPECT_EQ (handle.get(), nullptr);
    EXPECT_FALSE (sameHandle);
    EXPECT_EQ (otherHandle.get(), &other);
    EXPECT_EQ (SlotHandle().get(), nullptr);

    // A new record at a reused address gets a live handle of its own.
    std::optional<SlotData> reused;
    reused.emplace (1);
    auto first = lifetime.handleFor (*reused);
    lifetime.announceGoing (*reused);
    reused.emplace (7);
    auto second = lifetime.handleFor (*reused);
    EXPECT_EQ (first.get(), nullptr);
    EXPECT_EQ (second.get(), &*reused);
}

TEST (SlotLifetime, ListenersThatLeaveOrGoWhileOthersAreToldAreNotReached)
{
    juce::StringArray log;
    SlotLifetime lifetime;
    auto first = std::make_unique<Holder> ("first", &log);
    auto second = std::make_unique<Holder> ("second", &log);
    Holder third ("third", &log);
    lifetime.addListener (*first);
    lifetime.addListener (*second);
    lifetime.addListener (third);

    // The first, told, closes the second (as an editor window might close another).
    first->whenTold = [&] { second.reset(); };
    SlotData slot (0);
    lifetime.announceGoing (slot);
    EXPECT_EQ (log, juce::StringArray ({ "first Slot 1", "third Slot 1" }));

    // One that left is not told; one that is destroyed left by itself.
    log.clear();
    lifetime.removeListener (third);
    first.reset();
    lifetime.announceGoing (slot);
    EXPECT_TRUE (log.isEmpty());

    // A listener joins another channel by leaving the first.
    SlotLifetime other;
    lifetime.addListener (third);
    other.addListener (third);
    lifetime.announceGoing (slot);
    EXPECT_TRUE (log.isEmpty());
    other.announceGoing (slot);
    EXPECT_EQ (log, juce::StringArray ({ "third Slot 1" }));
}

TEST (SlotLifetime, EitherTheChannelOrItsListenersMayGoFirst)
{
    SlotData slot (0);
    SlotHandle handle;
    auto listener = std::make_unique<Holder> ("late");
    {
        SlotLifetime lifetime;
        lifetime.addListener (*listener);
        handle = lifetime.handleFor (slot);
    }
    // The channel went first: its listener is free and its handles read null.
    EXPECT_EQ (handle.get(), nullptr);
    listener.reset();

    SlotLifetime lifetime;
    {
        Holder brief ("brief");
        lifetime.addListener (brief);
    }
    lifetime.announceGoing (slot);   // nothing left to tell
}
