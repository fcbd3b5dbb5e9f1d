# Every batch and file of ours reads the JUCE headers first, and reading them costs a compile
# about ten seconds: most of a clean build that is not JUCE itself. With precompiled headers they
# are read once, into the precompiled header of zentrel_app, which every other library, program
# and test of ours reuses (their compile flags are the same; what they add, such as a test's
# folder, does not touch JUCE's headers).
# - Files that include X's headers (directly, or by asking JUCE for them) are compiled without it:
#   JUCE_GUI_BASICS_INCLUDE_XHEADERS must stand before JUCE's headers are read.
# - Targets that do not link the JUCE library (the embedded resources) have no use for it.
# A compiler cache cannot reuse a compile that reads a precompiled header made in another folder,
# so the default is on only where no compiler cache is at work (a clean build, as CI makes it).
set(zentrel_pch_default ON)
if(ZENTREL_CCACHE AND NOT "$ENV{CCACHE_DISABLE}")
  set(zentrel_pch_default OFF)
endif()
option(ZENTREL_PRECOMPILE_HEADERS "Read the JUCE headers once, into a precompiled header" ${zentrel_pch_default})

set(ZENTREL_PCH_HEADERS
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_osc/juce_osc.h>)
set(ZENTREL_PCH_OWNER zentrel_app)

function(zentrel_links_juce target result)
  set(${result} FALSE PARENT_SCOPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs)
    return()
  endif()
  foreach(lib ${libs})
    if(lib STREQUAL "zentrel_juce")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "::")
      get_target_property(type ${lib} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        zentrel_links_juce(${lib} found)
        if(found)
          set(${result} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endforeach()
endfunction()

function(zentrel_precompiled_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR target STREQUAL "zentrel_juce")
      continue()
    endif()
    zentrel_links_juce(${target} uses_juce)
    if(NOT uses_juce)
      continue()
    endif()
    if(NOT target STREQUAL ZENTREL_PCH_OWNER)
      target_precompile_headers(${target} REUSE_FROM ${ZENTREL_PCH_OWNER})
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(source ${source_dir}/${source})
      endif()
      if(EXISTS ${source})
        file(STRINGS ${source} x_lines REGEX "#include <X11/|JUCE_GUI_BASICS_INCLUDE_XHEADERS")
        if(x_lines)
          set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    zentrel_precompiled_headers(${subdir})
  endforeach()
endfunction()

if(ZENTREL_PRECOMPILE_HEADERS)
  target_precompile_headers(${ZENTREL_PCH_OWNER} PRIVATE ${ZENTREL_PCH_HEADERS})
  zentrel_precompiled_headers(${PROJECT_SOURCE_DIR})
endif()
