#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/ConfirmDialogs.h"
#include "app/DisplayAtoms.h"
#include "app/zentrel0_1Application.h"
#include "model/ConfigurationFile.h"
#include "ui/main/MainComponent.h"

#include <cstdlib>

namespace
{
    template <typename DialogType>
    std::vector<DialogType*> dialogsIn (juce::Component& window)
    {
        std::vector<DialogType*> found;
        for (auto* child : window.getChildren())
            if (auto* dialog = dynamic_cast<DialogType*> (child))
                found.push_back (dialog);
        return found;
    }

    // Points HOME at a folder of the test's own while it lives.
    struct ScopedHome
    {
        explicit ScopedHome (const juce::File& home) : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        {
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }
        ~ScopedHome() { ::setenv ("HOME", previous.c_str(), 1); }
        std::string previous;
    };
}

TEST (MainWindow, ClosingAsksAndNoKeepsTheWindowOpen)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayAtoms::prepare();

    zentrel0_1Application::MainWindow window ("Zentrel");
    EXPECT_EQ (window.getName(), "Zentrel");
    EXPECT_TRUE (window.isVisible());
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    window.closeButtonPressed();
    auto confirms = dialogsIn<ConfirmDialog> (window);
    ASSERT_EQ (confirms.size(), 1u);
    EXPECT_TRUE (confirms[0]->isVisible());
    EXPECT_EQ (confirms[0]->getBounds().getCentre(), window.getLocalBounds().getCentre());

    // A second press while the question is open asks nothing new.
    window.closeButtonPressed();
    EXPECT_EQ (dialogsIn<ConfirmDialog> (window).size(), 1u);

    confirms[0]->onNo();
    EXPECT_TRUE (dialogsIn<ConfirmDialog> (window).empty());
    EXPECT_TRUE (window.isVisible());

    // Unsaved changes: the other question; Cancel leaves the show as it is.
    content->setUnsavedChanges (true);
    window.closeButtonPressed();
    EXPECT_TRUE (dialogsIn<ConfirmDialog> (window).empty());
    auto unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    unsaved[0]->onCancel();
    EXPECT_TRUE (dialogsIn<UnsavedChangesDialog> (window).empty());
    EXPECT_TRUE (content->hasUnsavedChanges);
    zentrel::test::pumpMessages (50);
}

TEST (MainWindow, SaveOnCloseWithoutAShowFileUsesTheDefaultFolder)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayAtoms::prepare();
    zentrel::test::TempFolder temp;
    ScopedHome home (temp.file ("home"));

    zentrel0_1Application::MainWindow window ("Zentrel");
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // The show file in use was deleted from disk meanwhile: the default place is used instead.
    content->currentConfigFile = temp.file ("vanished.json");
    content->setUnsavedChanges (true);
    window.closeButtonPressed();
    auto unsaved = dialogsIn<UnsavedChangesDialog> (window);
    ASSERT_EQ (unsaved.size(), 1u);
    unsaved[0]->onSave();

    EXPECT_TRUE (dialogsIn<UnsavedChangesDialog> (window).empty());
    EXPECT_FALSE (content->hasUnsavedChanges);
    EXPECT_FALSE (temp.file ("vanished.json").exists());

    // The show went to "default_config.json" in the default folder, and reads back whole.
    const auto saved = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                           .getChildFile ("Zentrel").getChildFile ("default_config.json");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.isAChildOf (temp.folder));
    const auto read = zentrel::model::ConfigurationReader::readFile (saved);
    ASSERT_TRUE (read.ok) << read.error;
    ASSERT_EQ ((int) read.show.pages.size(), content->pages.size());
    for (int i = 0; i < content->pages.size(); ++i)
    {
        EXPECT_EQ (read.show.pages[(size_t) i].name, content->pages[i]->getName());
        EXPECT_EQ ((int) read.show.pages[(size_t) i].slots.size(), content->pages[i]->buttons.size());
    }
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
}
