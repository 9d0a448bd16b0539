package wire

import (
	"io"
	"io/ioutil"
	"sync"

	"github.com/golang/snappy"
	"google.golang.org/grpc"
	"google.golang.org/grpc/encoding"
)

// SnappyName is the message encoding every Front call names.
const SnappyName = "snappy"

// snappyCompressor turns every message into one complete Snappy framing-format stream. Writers
// and readers are pooled: each owns 64 KiB buffers that would otherwise be allocated per message.
type snappyCompressor struct {
	writers sync.Pool
	readers sync.Pool
}

type pooledWriter struct {
	*snappy.Writer
	pool *sync.Pool
}

func (w *pooledWriter) Close() error {
	err := w.Writer.Close()
	w.pool.Put(w)
	return err
}

type pooledReader struct {
	*snappy.Reader
	pool     *sync.Pool
	returned bool
}

// Read hands the reader back to the pool at the end of its stream; grpc stops reading there.
func (r *pooledReader) Read(p []byte) (int, error) {
	n, err := r.Reader.Read(p)
	if err == io.EOF && !r.returned {
		r.returned = true
		r.pool.Put(r)
	}
	return n, err
}

func (c *snappyCompressor) Name() string { return SnappyName }

func (c *snappyCompressor) Compress(w io.Writer) (io.WriteCloser, error) {
	if pw, ok := c.writers.Get().(*pooledWriter); ok {
		pw.Reset(w)
		return pw, nil
	}
	return &pooledWriter{Writer: snappy.NewBufferedWriter(w), pool: &c.writers}, nil
}

// DecompressedSize lets grpc size a message's buffer once instead of growing it while reading:
// with large messages that growth cost the service more than the decoding.
func (c *snappyCompressor) DecompressedSize(compressed []byte) int { return decodedSize(compressed) }

func (c *snappyCompressor) Decompress(r io.Reader) (io.Reader, error) {
	if pr, ok := c.readers.Get().(*pooledReader); ok {
		pr.Reset(r)
		pr.returned = false
		return pr, nil
	}
	return &pooledReader{Reader: snappy.NewReader(r), pool: &c.readers}, nil
}

var registerOnce sync.Once

// RegisterSnappy makes "snappy" available for compressing messages (and for decoding them).
// A server process that registers it answers compressed calls compressed. Register before the
// first call: grpc's registry is not meant to change while calls run.
func RegisterSnappy() {
	registerOnce.Do(func() { encoding.RegisterCompressor(&snappyCompressor{}) })
}

// SnappyDecompressor decodes "snappy" messages without registering a compressor: a server given
// it (grpc.RPCDecompressor) reads compressed requests but answers uncompressed.
func SnappyDecompressor() grpc.Decompressor { return snappyDecompressor{} }

type snappyDecompressor struct{}

func (snappyDecompressor) Do(r io.Reader) ([]byte, error) {
	return ioutil.ReadAll(snappy.NewReader(r))
}

// decodedSize is the number of bytes a framing-format stream decodes to, read from its chunk
// headers and each compressed block's length prefix; -1 when the stream is not well formed (the
// reader then reports what is wrong).
func decodedSize(stream []byte) int {
	total := 0
	for len(stream) > 0 {
		if len(stream) < 4 {
			return -1
		}
		kind := stream[0]
		length := int(stream[1]) | int(stream[2])<<8 | int(stream[3])<<16
		stream = stream[4:]
		if length > len(stream) {
			return -1
		}
		body := stream[:length]
		stream = stream[length:]
		switch {
		case kind == 0x00: // compressed: checksum, then the block
			if length < 4 {
				return -1
			}
			n, err := snappy.DecodedLen(body[4:])
			if err != nil {
				return -1
			}
			total += n
		case kind == 0x01: // stored: checksum, then the bytes
			if length < 4 {
				return -1
			}
			total += length - 4
		case kind >= 0x02 && kind <= 0x7f: // reserved, unskippable
			return -1
		}
		// 0xff (stream identifier) and 0x80-0xfe (padding, skippable) add nothing.
	}
	return total
}

func (snappyDecompressor) Type() string { return SnappyName }
