// download-reference is the Go reference of the download benchmark: it receives a DownloadFiles
// stream from the fake Front service through grpc-go and writes the files the way a Go client of
// this service does (a receiving goroutine up to 30 messages ahead, directories made as needed,
// each file created exclusively and written piece by piece). It also measures a child process,
// so that the vrex client and this program are timed the same way. See ../run.sh.
package main

import (
	"context"
	"encoding/json"
	"flag"
	"fmt"
	"io"
	"os"
	"os/exec"
	"path/filepath"
	"syscall"
	"time"

	"vrex/fakefront/wire"
	"vrex/protocol"
)

func main() {
	addr := flag.String("addr", "", "fake service address, host:port")
	ca := flag.String("ca", "", "PEM file of the CA to trust")
	dest := flag.String("dest", "", "destination directory")
	measure := flag.Bool("measure", false, "run the command after the flags and print "+
		"seconds=, cpu_seconds= and maxrss_kib= of it")
	printScenario := flag.String("print-scenario", "", "print the fake service's scenario of a "+
		"case (large: one file of -bytes; small: -files files of -file-bytes), and exit")
	size := flag.Uint64("bytes", 1<<30, "size of the large case's file")
	files := flag.Int("files", 100000, "number of files of the small case")
	fileBytes := flag.Uint64("file-bytes", 1024, "size of each file of the small case")
	data := flag.String("data", "random", "payload kind: compressible or random")
	flag.Parse()

	switch {
	case *printScenario != "":
		fmt.Println(scenario(*printScenario, *size, *files, *fileBytes, *data))
	case *measure:
		run(flag.Args())
	default:
		if *addr == "" || *ca == "" || *dest == "" {
			fmt.Fprintln(os.Stderr, "usage: download-reference -addr host:port -ca ca.pem -dest DIR")
			os.Exit(2)
		}
		check(download(*addr, *ca, *dest))
	}
}

// scenario answers every DownloadFiles call with the totals and the case's files.
func scenario(kind string, size uint64, files int, fileBytes uint64, data string) string {
	var steps []interface{}
	switch kind {
	case "large":
		steps = []interface{}{
			map[string]interface{}{"send": map[string]interface{}{
				"sos": map[string]interface{}{"totalsize": size, "totalnumber": 1}}},
			map[string]interface{}{"file": map[string]interface{}{
				"name": "bench/large.bin", "size": size, "data": data}},
		}
	case "small":
		steps = []interface{}{
			map[string]interface{}{"send": map[string]interface{}{
				"sos": map[string]interface{}{"totalsize": uint64(files) * fileBytes,
					"totalnumber": files}}},
			map[string]interface{}{"files": map[string]interface{}{
				"count": files, "size": fileBytes, "data": data, "per_dir": 1000}},
		}
	default:
		check(fmt.Errorf("unknown case %q (large or small)", kind))
	}
	text, _ := json.MarshalIndent(map[string]interface{}{"calls": map[string]interface{}{
		"DownloadFiles": steps}}, "", "  ")
	return string(text)
}

// run starts the command, waits for it and prints its wall time, CPU time and peak memory.
func run(argv []string) {
	if len(argv) == 0 {
		check(fmt.Errorf("-measure needs a command"))
	}
	cmd := exec.Command(argv[0], argv[1:]...)
	cmd.Stdout, cmd.Stderr = os.Stdout, os.Stderr
	start := time.Now()
	err := cmd.Run()
	wall := time.Since(start).Seconds()
	check(err)
	ru := cmd.ProcessState.SysUsage().(*syscall.Rusage)
	seconds := func(t syscall.Timeval) float64 { return float64(t.Sec) + float64(t.Usec)/1e6 }
	fmt.Fprintf(os.Stderr, "seconds=%.6f cpu_seconds=%.6f maxrss_kib=%d\n", wall,
		seconds(ru.Utime)+seconds(ru.Stime), ru.Maxrss)
}

type msgAndErr struct {
	msg *protocol.FileDataToClient
	err error
}

func download(addr, ca, dest string) error {
	conn, err := wire.Dial(addr, ca, false)
	if err != nil {
		return err
	}
	defer conn.Close()
	ctx, cancel := context.WithCancel(context.Background())
	defer cancel()
	stream, err := conn.NewStream(ctx, wire.AnyStream, wire.CallByName("DownloadFiles").Method())
	if err != nil {
		return err
	}
	if err := stream.SendMsg(&protocol.ExecuteRequest{Command: "download", Token: "bench",
		Arguments: []string{"a/b/c"}}); err != nil {
		return err
	}

	// The network stays up to 30 messages ahead of the disk.
	received := make(chan msgAndErr, 30)
	go func() {
		for {
			m := &protocol.FileDataToClient{}
			err := stream.RecvMsg(m)
			received <- msgAndErr{m, err}
			if err != nil {
				return
			}
		}
	}()

	dest = filepath.Clean(dest)
	var file *os.File
	var size, written uint64
	lastDir := ""
	for r := range received {
		if r.err == io.EOF {
			break
		}
		if r.err != nil {
			return r.err
		}
		switch v := r.msg.Var.(type) {
		case *protocol.FileDataToClient_Response:
			if !v.Response.Success {
				return fmt.Errorf("%s", v.Response.Msg)
			}
			os.Stdout.Write(v.Response.Msg)
		case *protocol.FileDataToClient_Sos:
		case *protocol.FileDataToClient_Content:
			c := v.Content
			if c.Filename != "" && c.Position == 0 {
				if file != nil {
					return fmt.Errorf("invalid stream message sequence")
				}
				path := filepath.Join(dest, filepath.FromSlash(c.Filename))
				if dir := filepath.Dir(path); dir != dest && dir != lastDir {
					if err := os.MkdirAll(dir, 0755); err != nil {
						return err
					}
					lastDir = dir
				}
				f, err := os.OpenFile(path, os.O_WRONLY|os.O_CREATE|os.O_EXCL, 0644)
				if err != nil {
					return err
				}
				file, size, written = f, c.Filesize, 0
			} else if file == nil || c.Position != written {
				return fmt.Errorf("invalid stream message sequence")
			}
			if written+uint64(len(c.Chunk)) > size {
				return fmt.Errorf("file size overflow")
			}
			if _, err := file.Write(c.Chunk); err != nil {
				return err
			}
			written += uint64(len(c.Chunk))
			if written == size {
				if err := file.Close(); err != nil {
					return err
				}
				file = nil
			}
		default:
			return fmt.Errorf("invalid empty message")
		}
	}
	if file != nil {
		return fmt.Errorf("%s: incomplete file", file.Name())
	}
	stream.CloseSend()
	return nil
}

func check(err error) {
	if err != nil {
		fmt.Fprintln(os.Stderr, "download-reference:", err)
		os.Exit(1)
	}
}
