// fake_front is a scripted Front service for tests and benchmarks: it serves the seven calls on
// 127.0.0.1 with TLS, answers each call with the steps of a scenario file and records every
// message it receives. See README.md beside this folder.
package main

import (
	"flag"
	"fmt"
	"io"
	"io/ioutil"
	"net"
	"os"
	"path/filepath"
	"strconv"
	"sync/atomic"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/credentials"
	"google.golang.org/grpc/keepalive"
	"google.golang.org/grpc/status"

	"vrex/fakefront/wire"
)

type service struct {
	scenario *scenario
	rec      *recorder
	conns    *connListener
	calls    int64
}

func (s *service) handle(call *wire.Call, stream grpc.ServerStream) error {
	ctx := stream.Context()
	r := &run{call: call, stream: stream, ctx: ctx, id: atomic.AddInt64(&s.calls, 1), rec: s.rec,
		info: infoOf(ctx), drop: func() { s.conns.drop(ctx) }}
	r.recordOpen()
	err := s.serve(r)
	r.recordDone(err)
	return err
}

// serve receives the call's first message (every call starts with one from the client; it
// selects the steps) and runs the steps.
func (s *service) serve(r *run) error {
	if m, err := r.recv(true); err == nil {
		r.first = m
	}
	script := s.scenario.calls[r.call.Name]
	if script == nil {
		return status.Errorf(codes.Unimplemented, "fake_front: no steps for %s", r.call.Name)
	}
	key := requestKey(r.first)
	steps, ok := script.pick(script.next(), key)
	if !ok {
		return status.Errorf(codes.Unimplemented, "fake_front: no steps for %s %q", r.call.Name, key)
	}
	for _, st := range steps {
		if err := st(r); err != nil {
			return err
		}
	}
	return nil
}

func main() {
	certFile := flag.String("cert", "", "PEM certificate chain of the service (required)")
	keyFile := flag.String("key", "", "PEM private key of the service (required)")
	scenarioFile := flag.String("scenario", "", "scenario file, JSON (required)")
	recordFile := flag.String("record", "", "file to write the record of received messages to")
	host := flag.String("host", "127.0.0.1", "address to listen on")
	port := flag.Int("port", 0, "port on -host; 0 picks a free one")
	portFile := flag.String("port-file", "", "file to write the chosen port to, once listening")
	timeLimit := flag.Duration("time-limit", 60*time.Second, "stop after this long")
	watchStdin := flag.Bool("watch-stdin", false, "stop when standard input reaches its end "+
		"(the parent closes it, or dies)")
	flag.Parse()
	if *certFile == "" || *keyFile == "" || *scenarioFile == "" {
		fail(fmt.Errorf("-cert, -key and -scenario are required"))
	}

	// Whatever happens next, this process ends by itself.
	time.AfterFunc(*timeLimit, func() {
		fmt.Fprintln(os.Stderr, "fake_front: time limit reached")
		os.Exit(3)
	})
	if *watchStdin {
		go func() {
			io.Copy(ioutil.Discard, os.Stdin)
			os.Exit(0)
		}()
	}

	text, err := ioutil.ReadFile(*scenarioFile)
	if err != nil {
		fail(err)
	}
	sc, err := parseScenario(text)
	if err != nil {
		fail(err)
	}
	rec, err := newRecorder(*recordFile)
	if err != nil {
		fail(err)
	}
	creds, err := credentials.NewServerTLSFromFile(*certFile, *keyFile)
	if err != nil {
		fail(err)
	}
	options := []grpc.ServerOption{
		grpc.Creds(creds),
		grpc.StatsHandler(observer{}),
		grpc.MaxRecvMsgSize(64 << 20),
		// The client pings an idle connection every 24 s; that must not count as abuse.
		grpc.KeepaliveEnforcementPolicy(keepalive.EnforcementPolicy{MinTime: 10 * time.Second,
			PermitWithoutStream: true}),
	}
	if sc.compress {
		wire.RegisterSnappy()
	} else {
		// Reads compressed requests, but with no compressor registered every answer goes out
		// uncompressed.
		options = append(options, grpc.RPCDecompressor(wire.SnappyDecompressor()))
	}

	l, err := net.Listen("tcp", net.JoinHostPort(*host, strconv.Itoa(*port)))
	if err != nil {
		fail(err)
	}
	conns := newConnListener(l)
	svc := &service{scenario: sc, rec: rec, conns: conns}
	server := grpc.NewServer(options...)
	server.RegisterService(wire.ServiceDesc(svc.handle), nil)

	chosen := l.Addr().(*net.TCPAddr).Port
	if *portFile != "" {
		if err := writeAtomically(*portFile, fmt.Sprintf("%d\n", chosen)); err != nil {
			fail(err)
		}
	}
	fmt.Printf("%d\n", chosen)
	if err := server.Serve(conns); err != nil {
		fail(err)
	}
}

// writeAtomically publishes a file whole: a reader sees either no file or all of it.
func writeAtomically(path, content string) error {
	tmp := filepath.Join(filepath.Dir(path), "."+filepath.Base(path)+".tmp")
	if err := ioutil.WriteFile(tmp, []byte(content), 0o644); err != nil {
		return err
	}
	return os.Rename(tmp, path)
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "fake_front:", err)
	os.Exit(2)
}
