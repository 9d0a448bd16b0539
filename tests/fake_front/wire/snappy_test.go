package wire

import (
	"bytes"
	"io/ioutil"
	"os"
	"path/filepath"
	"testing"

	"github.com/golang/snappy"
)

// testdata/snappy holds one content framed both ways, so that each side's framing is checked by
// the other's decoder and not only by its own:
//
//	plain.bin  64 KiB of text then 4000 bytes that do not compress (one chunk of each kind)
//	golang.sz  plain.bin framed by this library (written by TestLibraryFramingIsCheckedIn with
//	           VREX_WRITE_TESTDATA=1); the client's unit tests decode it
//	client.sz  plain.bin framed by the client (AppendSnappyFramed)
const snappyData = "testdata/snappy"

func readData(t *testing.T, name string) []byte {
	t.Helper()
	b, err := ioutil.ReadFile(filepath.Join(snappyData, name))
	if err != nil {
		t.Fatal(err)
	}
	return b
}

func TestClientFramingDecodes(t *testing.T) {
	plain := readData(t, "plain.bin")
	got, err := ioutil.ReadAll(snappy.NewReader(bytes.NewReader(readData(t, "client.sz"))))
	if err != nil {
		t.Fatalf("decoding the client's stream: %v", err)
	}
	if !bytes.Equal(got, plain) {
		t.Fatalf("decoded %d bytes, want the %d of plain.bin", len(got), len(plain))
	}
}

func TestLibraryFramingIsCheckedIn(t *testing.T) {
	plain := readData(t, "plain.bin")
	var framed bytes.Buffer
	w := snappy.NewWriter(&framed)
	if _, err := w.Write(plain); err != nil {
		t.Fatal(err)
	}
	if err := w.Close(); err != nil {
		t.Fatal(err)
	}
	if os.Getenv("VREX_WRITE_TESTDATA") != "" {
		if err := ioutil.WriteFile(filepath.Join(snappyData, "golang.sz"), framed.Bytes(), 0o644); err != nil {
			t.Fatal(err)
		}
	}
	if !bytes.Equal(framed.Bytes(), readData(t, "golang.sz")) {
		t.Fatal("golang.sz is not this library's framing of plain.bin")
	}
}

// The size grpc is told must be the decoded size for both framings (each has a compressed and a
// stored chunk), and "unknown" for a stream the reader would refuse.
func TestDecodedSize(t *testing.T) {
	plain := readData(t, "plain.bin")
	for _, name := range []string{"golang.sz", "client.sz"} {
		if got := decodedSize(readData(t, name)); got != len(plain) {
			t.Errorf("%s: decodedSize %d, want %d", name, got, len(plain))
		}
	}
	framed := readData(t, "client.sz")
	for _, c := range []struct {
		name   string
		stream []byte
	}{
		{"cut inside a chunk", framed[:len(framed)-1]},
		{"cut inside a header", append(append([]byte{}, framed...), 0x00, 0x10)},
		{"reserved chunk", append(append([]byte{}, framed...), 0x02, 0x00, 0x00, 0x00)},
		{"compressed chunk without its checksum", []byte{0x00, 0x02, 0x00, 0x00, 0x01, 0x02}},
	} {
		if got := decodedSize(c.stream); got != -1 {
			t.Errorf("%s: decodedSize %d, want -1", c.name, got)
		}
	}
	if got := decodedSize(nil); got != 0 {
		t.Errorf("empty stream: decodedSize %d, want 0", got)
	}
}
