zentrel_add_fuzzer(mqtt_reader_fuzzer
  SOURCES tests/fuzz/mqtt_reader_fuzzer.cpp control/MQTTPackets.cpp control/WireText.cpp)
