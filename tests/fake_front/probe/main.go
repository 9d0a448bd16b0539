// fake_front_probe makes one call to a Front service and prints what comes back: a tiny Go
// client for checking the fake service and its fixture.
//
//	fake-front-probe -addr localhost:PORT -ca ca.pem -call Run -send '{"request":{}}' -send ...
//
// It sends the messages (protobuf JSON of the call's request type) in order, half-closes, then
// prints every answer as one line of protobuf JSON and last "status <code> <message>".
// Exit status 0 when the call ended with status OK, 1 otherwise, 2 on a usage error.
package main

import (
	"context"
	"flag"
	"fmt"
	"io"
	"os"
	"strings"
	"time"

	"google.golang.org/grpc/status"
	"google.golang.org/protobuf/encoding/protojson"

	"vrex/fakefront/wire"
)

type list []string

func (l *list) String() string     { return strings.Join(*l, " ") }
func (l *list) Set(s string) error { *l = append(*l, s); return nil }

func main() {
	addr := flag.String("addr", "", "service address, host:port")
	ca := flag.String("ca", "", "PEM file of the CA to trust")
	callName := flag.String("call", "", "call name, e.g. ExecuteInteractive")
	uncompressed := flag.Bool("uncompressed", false, "send messages uncompressed")
	timeout := flag.Duration("timeout", 30*time.Second, "deadline of the call")
	var sends list
	flag.Var(&sends, "send", "a message to send, protobuf JSON (repeatable)")
	flag.Parse()
	call := wire.CallByName(*callName)
	if *addr == "" || *ca == "" || call == nil {
		fmt.Fprintln(os.Stderr, "usage: fake-front-probe -addr host:port -ca ca.pem -call NAME [-send JSON]...")
		os.Exit(2)
	}
	conn, err := wire.Dial(*addr, *ca, *uncompressed)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	defer conn.Close()
	ctx, cancel := context.WithTimeout(context.Background(), *timeout)
	defer cancel()
	stream, err := conn.NewStream(ctx, wire.AnyStream, call.Method())
	if err != nil {
		finish(err)
	}
	for _, text := range sends {
		m := call.NewRequest()
		if err := protojson.Unmarshal([]byte(text), m); err != nil {
			fmt.Fprintln(os.Stderr, "-send:", err)
			os.Exit(2)
		}
		if err := stream.SendMsg(m); err != nil {
			break // the reason comes with the status below
		}
	}
	stream.CloseSend()
	for {
		m := call.NewResponse()
		if err := stream.RecvMsg(m); err != nil {
			if err == io.EOF {
				err = nil
			}
			finish(err)
		}
		text, _ := wire.MessageJSON(m)
		fmt.Println(text)
	}
}

func finish(err error) {
	st := status.Convert(err)
	fmt.Printf("status %d %s\n", st.Code(), st.Message())
	if err != nil {
		os.Exit(1)
	}
	os.Exit(0)
}
