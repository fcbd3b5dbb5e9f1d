# The configuration and settings readers on arbitrary bytes.
zentrel_add_fuzzer(config_reader
  SOURCES
    tests/fuzz/config_reader_fuzzer.cpp
    model/ShowRecords.cpp
    model/JsonValues.cpp
    model/AtomicFile.cpp
    model/FileReading.cpp
    model/MediaPathResolver.cpp
    model/RecordTables.cpp
    model/ConfigurationFile.cpp
    model/SettingsFile.cpp
    model/PinHash.cpp
    app/Log.cpp)
