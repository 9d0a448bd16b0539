// transport-reference-client is the Go reference of the transport benchmark: it moves a payload
// through the fake Front service the way the vrex client does (TLS, every message compressed with
// "snappy", the upload and download shapes of Run and DownloadFiles) and prints throughput and
// its own CPU time. See README.md in this folder for the modes and the output line.
package main

import (
	"context"
	"encoding/json"
	"flag"
	"fmt"
	"io"
	"os"
	"strings"
	"syscall"
	"time"

	"google.golang.org/grpc"

	"vrex/fakefront/benchdata"
	"vrex/fakefront/wire"
	"vrex/protocol"
)

func main() {
	addr := flag.String("addr", "", "fake service address, host:port")
	ca := flag.String("ca", "", "PEM file of the CA to trust")
	mode := flag.String("mode", "", "push (Run upload into a sink) or pull (DownloadFiles from a source)")
	data := flag.String("data", "compressible", "payload kind: compressible or random")
	size := flag.Uint64("bytes", 1<<30, "payload size in bytes")
	chunk := flag.Int("chunk", 1<<20, "bytes per content message")
	printScenario := flag.Bool("print-scenario", false,
		"print the fake service's scenario for -bytes and -chunk, and exit")
	dumpBlock := flag.String("dump-block", "", "write the 64 KiB block of a payload kind to "+
		"standard output, and exit")
	flag.Parse()

	switch {
	case *printScenario:
		fmt.Println(scenario(*size, *chunk))
		return
	case *dumpBlock != "":
		block, err := benchdata.Block(*dumpBlock)
		check(err)
		os.Stdout.Write(block)
		return
	}
	if *addr == "" || *ca == "" || (*mode != "push" && *mode != "pull") || *chunk <= 0 {
		fmt.Fprintln(os.Stderr, "usage: transport-reference-client -addr host:port -ca ca.pem "+
			"-mode push|pull [-data compressible|random] [-bytes N] [-chunk N]")
		os.Exit(2)
	}
	payload, err := benchdata.NewStream(*data)
	check(err)

	cpuBefore := cpuSeconds()
	start := time.Now()
	conn, err := wire.Dial(*addr, *ca, false)
	check(err)
	var moved uint64
	if *mode == "push" {
		moved, err = push(conn, *data, payload, *size, *chunk)
	} else {
		moved, err = pull(conn, *data, *size)
	}
	check(err)
	conn.Close()
	wall := time.Since(start).Seconds()
	cpu := cpuSeconds() - cpuBefore
	fmt.Printf("reference %s %s bytes=%d seconds=%.6f cpu_seconds=%.6f mib_per_s=%.2f\n",
		*mode, *data, moved, wall, cpu, float64(moved)/(1<<20)/wall)
}

// scenario answers "push-<kind>" uploads with a sink and "pull-<kind>" downloads with one file
// of size bytes in pieces of chunk bytes.
func scenario(size uint64, chunk int) string {
	pulls := map[string]interface{}{}
	for _, kind := range benchdata.Kinds {
		pulls["pull-"+kind] = []interface{}{
			map[string]interface{}{"send": map[string]interface{}{
				"sos": map[string]interface{}{"totalsize": size, "totalnumber": 1}}},
			map[string]interface{}{"file": map[string]interface{}{
				"name": "bench.bin", "size": size, "data": kind, "chunk": chunk}},
		}
	}
	sink := map[string]interface{}{"*": []interface{}{map[string]interface{}{"sink": true}}}
	text, _ := json.MarshalIndent(map[string]interface{}{"calls": map[string]interface{}{
		"Run": sink, "UploadDataset": sink, "DownloadFiles": pulls}}, "", "  ")
	return string(text)
}

func newStream(conn *grpc.ClientConn, call string) (grpc.ClientStream, context.CancelFunc, error) {
	ctx, cancel := context.WithCancel(context.Background())
	stream, err := conn.NewStream(ctx, wire.AnyStream, wire.CallByName(call).Method())
	if err != nil {
		cancel()
	}
	return stream, cancel, err
}

// push uploads one file of size bytes as the vrex client's Run does: request, sos, content
// pieces of chunk bytes, eos; then reads the answers until the end.
func push(conn *grpc.ClientConn, kind string, payload *benchdata.Stream, size uint64,
	chunk int) (uint64, error) {
	stream, cancel, err := newStream(conn, "Run")
	if err != nil {
		return 0, err
	}
	defer cancel()
	send := func(m *protocol.FileDataToServer) error { return stream.SendMsg(m) }
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Request{
		Request: &protocol.ExecuteRequest{Command: "push-" + kind, Token: "bench"}}}); err != nil {
		return 0, err
	}
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Sos{
		Sos: &protocol.FileDataToServer_TypeSOS{Totalsize: size, Totalnumber: 1}}}); err != nil {
		return 0, err
	}
	buf := make([]byte, chunk)
	for pos := uint64(0); pos < size || (size == 0 && pos == 0); {
		piece := buf[:minInt(uint64(chunk), size-pos)]
		payload.Fill(piece, pos)
		content := &protocol.FileDataToServer_TypeContent{Position: pos, Chunk: piece}
		if pos == 0 {
			content.Filename, content.Filesize = "bench.bin", size
		}
		if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Content{
			Content: content}}); err != nil {
			return 0, err
		}
		pos += uint64(len(piece))
		if size == 0 {
			break
		}
	}
	if err := send(&protocol.FileDataToServer{Var: &protocol.FileDataToServer_Eos{
		Eos: &protocol.FileDataToServer_TypeEOS{}}}); err != nil {
		return 0, err
	}
	var answer strings.Builder
	for {
		m := &protocol.ExecuteResponse{}
		if err := stream.RecvMsg(m); err == io.EOF {
			break
		} else if err != nil {
			return 0, err
		}
		answer.Write(m.Msg)
	}
	stream.CloseSend()
	if !strings.HasPrefix(answer.String(), fmt.Sprintf("received %d bytes ", size)) {
		return 0, fmt.Errorf("service answered %q", answer.String())
	}
	return size, nil
}

// pull downloads as the vrex client's DownloadFiles does: one request, then sos and content
// pieces until the end; it checks the pieces' positions and the total.
func pull(conn *grpc.ClientConn, kind string, size uint64) (uint64, error) {
	stream, cancel, err := newStream(conn, "DownloadFiles")
	if err != nil {
		return 0, err
	}
	defer cancel()
	if err := stream.SendMsg(&protocol.ExecuteRequest{Command: "pull-" + kind,
		Token: "bench"}); err != nil {
		return 0, err
	}
	var received, announced uint64
	for {
		m := &protocol.FileDataToClient{}
		if err := stream.RecvMsg(m); err == io.EOF {
			break
		} else if err != nil {
			return 0, err
		}
		if r := m.GetResponse(); r != nil && !r.Success {
			return 0, fmt.Errorf("service failed: %s", r.Msg)
		}
		c := m.GetContent()
		if c == nil {
			continue
		}
		if c.Position == 0 {
			announced = c.Filesize
		}
		if c.Position != received {
			return 0, fmt.Errorf("piece at %d, want %d", c.Position, received)
		}
		received += uint64(len(c.Chunk))
	}
	stream.CloseSend()
	if received != announced || received != size {
		return 0, fmt.Errorf("received %d bytes of %d (asked for %d)", received, announced, size)
	}
	return received, nil
}

// cpuSeconds is this process's user plus system CPU time so far.
func cpuSeconds() float64 {
	var ru syscall.Rusage
	syscall.Getrusage(syscall.RUSAGE_SELF, &ru)
	seconds := func(t syscall.Timeval) float64 { return float64(t.Sec) + float64(t.Usec)/1e6 }
	return seconds(ru.Utime) + seconds(ru.Stime)
}

func minInt(a, b uint64) uint64 {
	if a < b {
		return a
	}
	return b
}

func check(err error) {
	if err != nil {
		fmt.Fprintln(os.Stderr, "transport-reference-client:", err)
		os.Exit(1)
	}
}
