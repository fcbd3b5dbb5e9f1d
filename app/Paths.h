#pragma once

#include <juce_core/juce_core.h>

// Where Zentrel keeps its files on this system. Every caller asks here, so the folders are
// decided in one place.
namespace zentrel::app::paths
{
    // $XDG_CONFIG_HOME/Zentrel (default ~/.config/Zentrel); created on demand.
    juce::File appDataFolder();
    // appDataFolder()/settings.json
    juce::File settingsFile();
    // The user's documents folder (XDG), and the shared documents folder, which on this system
    // is the user's own documents folder.
    juce::File documentsFolder();
    juce::File publicDocumentsFolder();
    juce::File musicFolder();
    // The folder of the running executable file itself, whatever name or link it was started by
    // and whatever the working folder is.
    juce::File executableFolder();
    // A per-user temporary folder, created with mode 0700, never a predictable name in /tmp.
    juce::File privateTempFolder();
}
