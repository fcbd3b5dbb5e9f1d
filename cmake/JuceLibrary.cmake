# The JUCE modules are compiled once into one static library, `zentrel_juce`, that Zentrel,
# Lumbrex, the tests and the benchmarks all link. Its include folders and definitions are
# handed on to everything that links it.

pkg_check_modules(ZENTREL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg zlib libpng libjpeg libcurl)

add_library(zentrel_juce STATIC)

target_link_libraries(zentrel_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_osc
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_CURL_LINUX_DEPS
    PkgConfig::ZENTREL_SYSTEM_CODECS)

# JUCE's own curl code asks for a length through a call newer curl marks deprecated; that is
# JUCE's to change, so its library is built without the deprecation notes.
target_compile_options(zentrel_juce PRIVATE -Wno-deprecated-declarations)

target_compile_definitions(zentrel_juce
  PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Consumers get the modules' include folders and definitions without compiling their sources.
# The folders are system include folders for them, as JUCE's own headers are no code of ours.
target_include_directories(zentrel_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:zentrel_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zentrel_juce INTERFACE
  $<TARGET_PROPERTY:zentrel_juce,COMPILE_DEFINITIONS>)

set_target_properties(zentrel_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
