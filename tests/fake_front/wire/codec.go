// Package wire holds what both ends of a Front connection need in Go: the message codec, the
// Snappy message compressor and the table of the service's calls.
package wire

import (
	"fmt"

	"google.golang.org/grpc/encoding"
	"google.golang.org/protobuf/proto"
)

// Raw is a message body sent exactly as given, without encoding: it lets the fake service send
// bytes that do not decode, or fields the schema does not know.
type Raw []byte

// codec replaces grpc's built-in "proto" codec, which cannot handle messages generated for the
// current protobuf API.
type codec struct{}

func (codec) Name() string { return "proto" }

func (codec) Marshal(v interface{}) ([]byte, error) {
	switch m := v.(type) {
	case Raw:
		return []byte(m), nil
	case *Raw:
		return []byte(*m), nil
	case proto.Message:
		return proto.Marshal(m)
	}
	return nil, fmt.Errorf("codec: cannot encode %T", v)
}

func (codec) Unmarshal(data []byte, v interface{}) error {
	switch m := v.(type) {
	case *Raw:
		*m = append((*m)[:0], data...)
		return nil
	case proto.Message:
		return proto.Unmarshal(data, m)
	}
	return fmt.Errorf("codec: cannot decode into %T", v)
}

func init() { encoding.RegisterCodec(codec{}) }
