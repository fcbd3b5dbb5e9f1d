# Files that cannot share a batch of a unity build are compiled on their own:
# - files that include X's headers (directly, or by asking JUCE for them): X defines macros such
#   as KeyPress, None and Bool that break the JUCE headers of the files after them;
# - files listed in ZENTREL_UNITY_ALONE, whose helpers in anonymous namespaces share their names
#   with those of other files of the same library.
set(ZENTREL_UNITY_ALONE
  model/ConfigurationFlows.cpp
  model/SettingsFile.cpp
  playback/PlaybackEngine.cpp
  playback/PlaybackEngineProgress.cpp
  playback/PlaybackEngineTransport.cpp
  ui/main/MainComponentStartup.cpp
  ui/main/PageManager.cpp
  ui/main/SlotClipboard.cpp
  ui/slot_editor/PlaybackTab.cpp
  tests/ui_main/UpdatesAndAboutTest.cpp
  tests/ui_settings/IntegrationDialogsTest.cpp
  tests/ui_settings/IntegrationLearnTest.cpp)

function(zentrel_unity_exceptions dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(source ${source_dir}/${source})
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      set(alone FALSE)
      if(relative IN_LIST ZENTREL_UNITY_ALONE)
        set(alone TRUE)
      elseif(EXISTS ${source})
        file(STRINGS ${source} x_lines REGEX "#include <X11/|JUCE_GUI_BASICS_INCLUDE_XHEADERS")
        if(x_lines)
          set(alone TRUE)
        endif()
      endif()
      if(alone)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    zentrel_unity_exceptions(${subdir})
  endforeach()
endfunction()

zentrel_unity_exceptions(${PROJECT_SOURCE_DIR})
