zentrel_add_fuzzer(mqtt_reader
  SOURCES tests/fuzz/mqtt_reader_fuzzer.cpp control/MQTTPackets.cpp control/WireText.cpp)
