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

func (snappyDecompressor) Type() string { return SnappyName }
