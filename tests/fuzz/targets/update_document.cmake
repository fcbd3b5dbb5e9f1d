# The update server's reply.
zentrel_add_fuzzer(update_document
  MODULES events
  SOURCES
    tests/fuzz/update_document_fuzzer.cpp
    ui/exchange/VersionChecker.cpp
    model/JsonValues.cpp
    app/BackgroundWorker.cpp)
