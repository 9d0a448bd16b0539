package main

import (
	"context"
	"encoding/json"
	"io"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/status"
	"google.golang.org/protobuf/proto"

	"vrex/fakefront/wire"
	"vrex/protocol"
)

// run is one call being served: its stream, what arrived so far and where it is recorded.
type run struct {
	call   *wire.Call
	stream grpc.ServerStream
	ctx    context.Context
	id     int64 // the call's number among all calls of this service, from 1
	rec    *recorder
	info   *streamInfo
	drop   func()

	first       proto.Message // the call's first message; nil when none arrived
	clientEnded bool          // the client half-closed, or its side failed
	sawEOS      bool          // an upload's end-of-stream message arrived
}

func (r *run) entry(event string) map[string]interface{} {
	return map[string]interface{}{"call": r.call.Name, "stream": r.id, "event": event}
}

func (r *run) recordOpen() {
	e := r.entry("open")
	e["encoding"] = r.info.encoding
	e["metadata"] = r.info.header
	if deadline, ok := r.ctx.Deadline(); ok {
		e["timeout_ms"] = deadline.Sub(time.Now()).Milliseconds()
	}
	r.rec.write(e)
}

func (r *run) recordDone(err error) {
	e := r.entry("done")
	st := status.Convert(err)
	e["code"] = int(st.Code())
	if err != nil {
		e["error"] = st.Message()
	}
	r.rec.write(e)
}

// recv receives the next message, recording it when asked. It gives io.EOF once the client has
// ended its side, and the failure when receiving fails (recorded either way).
func (r *run) recv(record bool) (proto.Message, error) {
	if r.clientEnded {
		return nil, io.EOF
	}
	m := r.call.NewRequest()
	err := r.stream.RecvMsg(m)
	if err == io.EOF {
		r.clientEnded = true
		r.rec.write(r.entry("end"))
		return nil, io.EOF
	}
	if err != nil {
		r.clientEnded = true
		e := r.entry("error")
		e["op"] = "recv"
		e["error"] = err.Error()
		r.rec.write(e)
		return nil, err
	}
	if up, ok := m.(*protocol.FileDataToServer); ok && up.GetEos() != nil {
		r.sawEOS = true
	}
	if record {
		e := r.entry("message")
		e["encoding"] = r.info.encoding
		e["compressed"] = r.info.compressed()
		e["size"] = r.info.lastSize
		e["wire_size"] = r.info.lastWireSize
		text, jerr := wire.MessageJSON(m)
		if jerr != nil {
			e["error"] = jerr.Error()
		} else {
			e["message"] = json.RawMessage(text)
		}
		r.rec.write(e)
	}
	return m, nil
}

// until says how far a step reads: count messages (0: no limit), up to an upload's eos, or up
// to the client's end of sending.
type until struct {
	count int
	eos   bool
}

// receive reads as far as u says, calling each (when given) for every message.
func (r *run) receive(u until, record bool, each func(proto.Message) error) error {
	if u.eos && r.sawEOS {
		return nil
	}
	for i := 0; u.count == 0 || i < u.count; i++ {
		m, err := r.recv(record)
		if err == io.EOF {
			return nil
		}
		if err != nil {
			return err
		}
		if each != nil {
			if err := each(m); err != nil {
				return err
			}
		}
		if u.eos && r.sawEOS {
			return nil
		}
	}
	return nil
}

func (r *run) send(m interface{}) error {
	if err := r.stream.SendMsg(m); err != nil {
		e := r.entry("error")
		e["op"] = "send"
		e["error"] = err.Error()
		r.rec.write(e)
		return err
	}
	return nil
}

// requestKey gives the text a call's step lists may be keyed by: the command of an
// ExecuteRequest (also inside an upload's first message), the user name of a login, the platform
// of a client download.
func requestKey(m proto.Message) string {
	switch m := m.(type) {
	case *protocol.ExecuteRequest:
		return m.GetCommand()
	case *protocol.FileDataToServer:
		return m.GetRequest().GetCommand()
	case *protocol.LoginRequest:
		return m.GetUsername()
	case *protocol.GetClientRequest:
		return m.GetPlatform()
	}
	return ""
}
