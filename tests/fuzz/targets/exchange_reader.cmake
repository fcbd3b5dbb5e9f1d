# The other show file of import/export, read, written as text and read back.
zentrel_add_fuzzer(exchange_reader
  SOURCES
    tests/fuzz/exchange_reader_fuzzer.cpp
    ui/exchange/ExchangeFiles.cpp
    model/JsonValues.cpp
    model/AtomicFile.cpp
    model/FileReading.cpp
    app/Log.cpp)
