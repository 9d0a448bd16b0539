// upload-reference-client is the Go reference of the upload benchmark: it uploads a source tree
// over the Run call the way the vrex client does (TLS, every message compressed with "snappy",
// request, totals from a first walk, content pieces of one chunk from a second walk, end), then
// reads the answers. Its helper modes write the benchmark's trees.
package main

import (
	"context"
	"flag"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"regexp"
	"strings"

	"google.golang.org/grpc"

	"vrex/fakefront/benchdata"
	"vrex/fakefront/wire"
	"vrex/protocol"
)

var validName = regexp.MustCompile(`^[A-Za-z0-9\\\.\[\]{}()'_/ +-]+$`)

func main() {
	addr := flag.String("addr", "", "fake service address, host:port")
	ca := flag.String("ca", "", "PEM file of the CA to trust")
	dir := flag.String("dir", "", "the source tree to upload")
	chunk := flag.Int("chunk", 1<<20, "bytes per content message")
	printScenario := flag.Bool("print-scenario", false, "print the service's scenario and exit")
	writeLarge := flag.String("write-large", "", "write one file of -bytes compressible bytes there")
	writeSmall := flag.String("write-small", "", "write -files files of -file-bytes bytes in this directory")
	size := flag.Int64("bytes", 1<<30, "size of the large file")
	files := flag.Int("files", 100000, "number of small files")
	fileBytes := flag.Int("file-bytes", 1024, "size of each small file")
	flag.Parse()

	switch {
	case *printScenario:
		fmt.Println(`{"calls": {"Run": [{"sink": true}]}}`)
		return
	case *writeLarge != "":
		check(writeLargeFile(*writeLarge, *size))
		return
	case *writeSmall != "":
		check(writeSmallFiles(*writeSmall, *files, *fileBytes))
		return
	}
	if *addr == "" || *ca == "" || *dir == "" || *chunk <= 0 {
		fmt.Fprintln(os.Stderr, "usage: upload-reference-client -addr host:port -ca ca.pem -dir DIR [-chunk N]")
		os.Exit(2)
	}
	conn, err := wire.Dial(*addr, *ca, false)
	check(err)
	answer, err := upload(conn, *dir, *chunk)
	check(err)
	conn.Close()
	fmt.Print(answer)
}

// walk visits the regular files below root in order, with their paths relative to root.
func walk(root string, fn func(path, rel string, info os.FileInfo) error) error {
	return filepath.Walk(root, func(path string, info os.FileInfo, err error) error {
		if err != nil {
			return err
		}
		if !info.Mode().IsRegular() {
			return nil
		}
		rel := strings.TrimPrefix(path, root+string(filepath.Separator))
		if !validName.MatchString(rel) {
			return fmt.Errorf("%s: invalid filename character", rel)
		}
		return fn(path, rel, info)
	})
}

func upload(conn *grpc.ClientConn, root string, chunk int) (string, error) {
	ctx, cancel := context.WithCancel(context.Background())
	defer cancel()
	stream, err := conn.NewStream(ctx, wire.AnyStream, wire.CallByName("Run").Method())
	if err != nil {
		return "", err
	}
	send := func(m *protocol.FileDataToServer) error { return stream.SendMsg(m) }
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Request{
		Request: &protocol.ExecuteRequest{Command: "run", Token: "bench"}}}); err != nil {
		return "", err
	}
	var totalSize, totalNumber uint64
	if err := walk(root, func(_, _ string, info os.FileInfo) error {
		totalSize += uint64(info.Size())
		totalNumber++
		return nil
	}); err != nil {
		return "", err
	}
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Sos{
		Sos: &protocol.FileDataToServer_TypeSOS{Totalsize: totalSize, Totalnumber: totalNumber}}}); err != nil {
		return "", err
	}
	buf := make([]byte, chunk)
	err = walk(root, func(path, rel string, info os.FileInfo) error {
		size := uint64(info.Size())
		name := filepath.ToSlash(rel)
		if size == 0 {
			return send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Content{
				Content: &protocol.FileDataToServer_TypeContent{Filename: name}}})
		}
		f, err := os.Open(path)
		if err != nil {
			return err
		}
		defer f.Close()
		for pos := uint64(0); pos < size; {
			n, err := f.Read(buf)
			if err != nil {
				return err
			}
			content := &protocol.FileDataToServer_TypeContent{Position: pos, Chunk: buf[:n]}
			if pos == 0 {
				content.Filename, content.Filesize = name, size
			}
			if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Content{
				Content: content}}); err != nil {
				return err
			}
			pos += uint64(n)
		}
		return nil
	})
	if err != nil {
		return "", err
	}
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Eos{
		Eos: &protocol.FileDataToServer_TypeEOS{}}}); err != nil {
		return "", err
	}
	var answer strings.Builder
	for {
		m := &protocol.ExecuteResponse{}
		if err := stream.RecvMsg(m); err == io.EOF {
			break
		} else if err != nil {
			return "", err
		}
		answer.Write(m.Msg)
	}
	stream.CloseSend()
	return answer.String(), nil
}

// writeLargeFile writes size bytes of the compressible benchmark stream to path.
func writeLargeFile(path string, size int64) error {
	payload, err := benchdata.NewStream("compressible")
	if err != nil {
		return err
	}
	f, err := os.Create(path)
	if err != nil {
		return err
	}
	buf := make([]byte, 1<<20)
	for pos := int64(0); pos < size; {
		piece := buf[:minInt(int64(len(buf)), size-pos)]
		payload.Fill(piece, uint64(pos))
		if _, err := f.Write(piece); err != nil {
			f.Close()
			return err
		}
		pos += int64(len(piece))
	}
	return f.Close()
}

// writeSmallFiles writes count files of size bytes each in dir, 1000 to a sub-directory, each
// a different piece of the compressible stream.
func writeSmallFiles(dir string, count, size int) error {
	payload, err := benchdata.NewStream("compressible")
	if err != nil {
		return err
	}
	buf := make([]byte, size)
	for i := 0; i < count; i++ {
		sub := filepath.Join(dir, fmt.Sprintf("d%03d", i/1000))
		if i%1000 == 0 {
			if err := os.MkdirAll(sub, 0o755); err != nil {
				return err
			}
		}
		payload.Fill(buf, uint64(i*size))
		if err := os.WriteFile(filepath.Join(sub, fmt.Sprintf("f%06d.txt", i)), buf, 0o644); err != nil {
			return err
		}
	}
	return nil
}

func minInt(a, b int64) int64 {
	if a < b {
		return a
	}
	return b
}

func check(err error) {
	if err != nil {
		fmt.Fprintln(os.Stderr, "upload-reference-client:", err)
		os.Exit(1)
	}
}
