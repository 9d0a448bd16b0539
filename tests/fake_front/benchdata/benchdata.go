// Package benchdata makes the payloads of the transport benchmark: endless streams that repeat
// one 64 KiB block, either compressible (text lines) or random. A Snappy frame holds at most
// 64 KiB, so every frame of a stream compresses like the block itself, wherever it starts.
//
// The blocks are defined so that other languages can make them byte for byte:
//   - splitmix64: state += 0x9E3779B97F4A7C15; z = state; z = (z ^ z>>30) * 0xBF58476D1CE4E5B9;
//     z = (z ^ z>>27) * 0x94D049BB133111EB; result z ^ z>>31 (all unsigned 64-bit).
//   - random: state 1; 8192 results, each written as 8 bytes little-endian.
//   - compressible: state 2; for line i = 0, 1, ...: r = next result; the line is
//     printf("%08d,sample_%03d,%d.%04d,%s\n", i, r%1000, (r>>10)%100, (r>>20)%10000,
//     labels[(r>>40)%4]) with labels train, valid, test, holdout; lines are joined and the
//     result cut to 65536 bytes.
package benchdata

import (
	"encoding/binary"
	"fmt"
)

// BlockSize is the length of the repeated block.
const BlockSize = 65536

// Kinds names the data kinds.
var Kinds = []string{"compressible", "random"}

type splitmix64 struct{ state uint64 }

func (s *splitmix64) next() uint64 {
	s.state += 0x9E3779B97F4A7C15
	z := s.state
	z = (z ^ z>>30) * 0xBF58476D1CE4E5B9
	z = (z ^ z>>27) * 0x94D049BB133111EB
	return z ^ z>>31
}

// Block gives the 64 KiB block of a kind.
func Block(kind string) ([]byte, error) {
	block := make([]byte, 0, BlockSize+64)
	switch kind {
	case "random":
		rng := splitmix64{1}
		for len(block) < BlockSize {
			block = binary.LittleEndian.AppendUint64(block, rng.next())
		}
	case "compressible":
		labels := []string{"train", "valid", "test", "holdout"}
		rng := splitmix64{2}
		for i := 0; len(block) < BlockSize; i++ {
			r := rng.next()
			block = append(block, fmt.Sprintf("%08d,sample_%03d,%d.%04d,%s\n", i, r%1000,
				(r>>10)%100, (r>>20)%10000, labels[(r>>40)%4])...)
		}
	default:
		return nil, fmt.Errorf("unknown data kind %q (known: compressible, random)", kind)
	}
	return block[:BlockSize], nil
}

// Stream is an endless repetition of a block.
type Stream struct{ block []byte }

// NewStream makes the stream of a kind.
func NewStream(kind string) (*Stream, error) {
	block, err := Block(kind)
	if err != nil {
		return nil, err
	}
	return &Stream{block}, nil
}

// Fill writes the stream's bytes from offset on into buf.
func (s *Stream) Fill(buf []byte, offset uint64) {
	at := int(offset % BlockSize)
	for n := 0; n < len(buf); {
		c := copy(buf[n:], s.block[at:])
		n += c
		at = 0
	}
}
