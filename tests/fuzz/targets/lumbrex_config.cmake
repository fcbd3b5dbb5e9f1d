zentrel_add_fuzzer(lumbrex_config SOURCES
  tests/fuzz/lumbrex_config.cpp
  lumbrex/ConfigMedia.cpp
  lumbrex/DebugLog.cpp
  lumbrex/MediaPaths.cpp
  lumbrex/NewFiles.cpp)
