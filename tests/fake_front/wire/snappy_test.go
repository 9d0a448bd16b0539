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
