# Tests of the service messages' binary encoding (included from CMakeLists.txt).
vrex_test(proto_encoding_test SOURCES proto_encoding_test.cpp DEPS vrex_proto)
