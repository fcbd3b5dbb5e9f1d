zentrel_add_fuzzer(osc_parser
  SOURCES tests/fuzz/osc_parser_fuzzer.cpp control/OSCPacketParser.cpp control/WireText.cpp)
