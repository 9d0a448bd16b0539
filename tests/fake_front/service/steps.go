package main

import (
	"encoding/base64"
	"encoding/json"
	"fmt"
	"io/ioutil"
	"strconv"
	"strings"
	"time"

	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/status"
	"google.golang.org/protobuf/encoding/protojson"
	"google.golang.org/protobuf/proto"

	"vrex/fakefront/benchdata"
	"vrex/fakefront/wire"
	"vrex/protocol"
)

// A step is one action of the service on a call. A step that returns an error ends the call with
// it (as its gRPC status).
type step func(r *run) error

// stepParser checks a step's argument once, when the scenario is read, and makes the step.
type stepParser func(call *wire.Call, arg json.RawMessage) (step, error)

// stepKinds lists every step kind by the key that names it in a scenario. To add a kind, add a
// parser here and a line to the README's table.
var stepKinds = map[string]stepParser{
	"send":   parseSend,
	"say":    textStep(true, false, false),
	"log":    textStep(true, true, false),
	"fail":   textStep(false, false, false),
	"update": textStep(false, false, true),
	"file":   parseFile,
	"raw":    parseRaw,
	"recv":   parseRecv,
	"echo":   parseEcho,
	"sink":   parseSink,
	"sleep":  parseSleep,
	"hang":   parseHang,
	"status": parseStatus,
	"drop":   parseDrop,
	"pace":   parsePace,
	"files":  parseFiles,
}

func reply(success bool, text string) *protocol.ExecuteResponse {
	return &protocol.ExecuteResponse{Success: success, Msg: []byte(text)}
}

// send: one message of the call's answer type, written in protobuf JSON (field names as in the
// schema; bytes in base64; 64-bit numbers as numbers or strings).
func parseSend(call *wire.Call, arg json.RawMessage) (step, error) {
	m := call.NewResponse()
	if err := protojson.Unmarshal(arg, m); err != nil {
		return nil, err
	}
	return func(r *run) error { return r.send(m) }, nil
}

// say, log, fail, update: an ExecuteResponse with the given text and flags, in the call's
// answer type (inside "response" for DownloadFiles and GetClient; a LoginResponse for Login).
func textStep(success, serverLog, needUpdate bool) stepParser {
	return func(call *wire.Call, arg json.RawMessage) (step, error) {
		var text string
		if err := json.Unmarshal(arg, &text); err != nil {
			return nil, fmt.Errorf("want a text: %v", err)
		}
		resp := reply(success, text)
		resp.ServerSideLogMessage = serverLog
		resp.NeedToUpdateClient = needUpdate
		m := call.Wrap(resp)
		return func(r *run) error { return r.send(m) }, nil
	}
}

// raw: one message whose body is the given bytes (base64), sent without encoding.
func parseRaw(_ *wire.Call, arg json.RawMessage) (step, error) {
	var text string
	if err := json.Unmarshal(arg, &text); err != nil {
		return nil, fmt.Errorf("want base64 text: %v", err)
	}
	body, err := base64.StdEncoding.DecodeString(text)
	if err != nil {
		return nil, err
	}
	return func(r *run) error { return r.send(wire.Raw(body)) }, nil
}

// parseUntil reads how far to receive: a count of messages, "eos" or "end".
func parseUntil(arg json.RawMessage) (until, error) {
	var word string
	if json.Unmarshal(arg, &word) == nil {
		switch word {
		case "eos":
			return until{eos: true}, nil
		case "end":
			return until{}, nil
		}
		return until{}, fmt.Errorf("want a count, \"eos\" or \"end\", got %q", word)
	}
	var n int
	if err := json.Unmarshal(arg, &n); err != nil || n <= 0 {
		return until{}, fmt.Errorf("want a count above 0, \"eos\" or \"end\"")
	}
	return until{count: n}, nil
}

// recv: receive (and record) messages: a count, up to an upload's "eos", or to the client's
// "end" of sending.
func parseRecv(_ *wire.Call, arg json.RawMessage) (step, error) {
	u, err := parseUntil(arg)
	if err != nil {
		return nil, err
	}
	return func(r *run) error { return r.receive(u, true, nil) }, nil
}

// echo: like recv, and answer each message with an output text: the chunk of an upload's
// content, the JSON form of any other message (an upload's eos gets no answer). The call's first
// message, received before the steps start, is answered first and counts.
func parseEcho(call *wire.Call, arg json.RawMessage) (step, error) {
	u, err := parseUntil(arg)
	if err != nil {
		return nil, err
	}
	return func(r *run) error {
		answer := func(m proto.Message) error {
			if up, ok := m.(*protocol.FileDataToServer); ok {
				if up.GetEos() != nil {
					return nil
				}
				if c := up.GetContent(); c != nil {
					return r.send(call.Wrap(reply(true, string(c.Chunk))))
				}
			}
			text, _ := wire.MessageJSON(m)
			return r.send(call.Wrap(reply(true, text+"\n")))
		}
		left := u
		if r.first != nil {
			if err := answer(r.first); err != nil {
				return err
			}
			if left.count == 1 {
				return nil
			}
			if left.count > 1 {
				left.count--
			}
		}
		return r.receive(left, true, answer)
	}, nil
}

// sink: receive up to an upload's eos or the client's end without recording each message; then
// record their number and the bytes of their content chunks (of whole messages for other calls)
// and answer "received <bytes> bytes in <messages> messages\n".
func parseSink(_ *wire.Call, _ json.RawMessage) (step, error) {
	return func(r *run) error {
		var messages, total uint64
		err := r.receive(until{eos: true}, false, func(m proto.Message) error {
			messages++
			if up, ok := m.(*protocol.FileDataToServer); ok {
				total += uint64(len(up.GetContent().GetChunk()))
			} else {
				total += uint64(proto.Size(m))
			}
			return nil
		})
		e := r.entry("sink")
		e["messages"] = messages
		e["bytes"] = total
		r.rec.write(e)
		if err != nil {
			return err
		}
		return r.send(r.call.Wrap(reply(true, fmt.Sprintf("received %d bytes in %d messages\n",
			total, messages))))
	}, nil
}

// sleep: wait this many milliseconds (less when the client goes away).
func parseSleep(_ *wire.Call, arg json.RawMessage) (step, error) {
	var ms int64
	if err := json.Unmarshal(arg, &ms); err != nil || ms < 0 {
		return nil, fmt.Errorf("want milliseconds")
	}
	return func(r *run) error {
		select {
		case <-time.After(time.Duration(ms) * time.Millisecond):
		case <-r.ctx.Done():
		}
		return nil
	}, nil
}

// hang: answer nothing more until the client goes away (or the service's time limit ends it).
func parseHang(_ *wire.Call, _ json.RawMessage) (step, error) {
	return func(r *run) error {
		<-r.ctx.Done()
		e := r.entry("gone")
		e["error"] = r.ctx.Err().Error()
		r.rec.write(e)
		return status.FromContextError(r.ctx.Err()).Err()
	}, nil
}

// status: end the call with a gRPC status: {"code": 14 or "Unavailable", "message": "..."}.
func parseStatus(_ *wire.Call, arg json.RawMessage) (step, error) {
	var s struct {
		Code    json.RawMessage `json:"code"`
		Message string          `json:"message"`
	}
	if err := strictDecode(arg, &s); err != nil {
		return nil, err
	}
	code, err := parseCode(s.Code)
	if err != nil {
		return nil, err
	}
	return func(*run) error { return status.Error(code, s.Message) }, nil
}

func parseCode(arg json.RawMessage) (codes.Code, error) {
	var n uint32
	if json.Unmarshal(arg, &n) == nil && n <= 16 {
		return codes.Code(n), nil
	}
	var name string
	if json.Unmarshal(arg, &name) == nil {
		flat := strings.ReplaceAll(strings.ToLower(name), "_", "")
		for c := codes.OK; c <= codes.Unauthenticated; c++ {
			if strings.ToLower(c.String()) == flat {
				return c, nil
			}
		}
	}
	return 0, fmt.Errorf("want a status code (0 to 16 or a name such as \"Unavailable\"), got %s",
		strconv.Quote(string(arg)))
}

// drop: cut the call's connection (no status, no goodbye): the client sees a transport failure.
func parseDrop(_ *wire.Call, _ json.RawMessage) (step, error) {
	return func(r *run) error {
		r.drop()
		return status.Error(codes.Unavailable, "connection dropped")
	}, nil
}

// file: send one file as content messages following the transfer convention.
//
//	{"name": "a/b.txt", "text": "..." | "base64": "..." | "path": "/local/file" |
//	 "size": N, "data": "compressible"|"random", "chunk": bytes per message (default 1 MiB)}
//
// DownloadFiles sends FileDataToClient content (name in the first message); GetClient sends
// GetClientResponse content (no name); the ExecuteResponse calls send the bytes as output
// texts of one chunk each.
func parseFile(call *wire.Call, arg json.RawMessage) (step, error) {
	var f struct {
		Name   string  `json:"name"`
		Text   *string `json:"text"`
		Base64 *string `json:"base64"`
		Path   *string `json:"path"`
		Size   *uint64 `json:"size"`
		Data   string  `json:"data"`
		Chunk  int     `json:"chunk"`
	}
	if err := strictDecode(arg, &f); err != nil {
		return nil, err
	}
	if call.Name == "Login" {
		return nil, fmt.Errorf("Login has no file content")
	}
	if f.Chunk == 0 {
		f.Chunk = 1 << 20
	}
	if f.Chunk < 0 {
		return nil, fmt.Errorf("chunk must be above 0")
	}
	var content func() (*source, error)
	switch {
	case f.Text != nil:
		content = func() (*source, error) { return bytesSource([]byte(*f.Text)), nil }
	case f.Base64 != nil:
		b, err := base64.StdEncoding.DecodeString(*f.Base64)
		if err != nil {
			return nil, err
		}
		content = func() (*source, error) { return bytesSource(b), nil }
	case f.Path != nil:
		// Read when the step runs: a test may write the file after starting the service.
		content = func() (*source, error) {
			b, err := ioutil.ReadFile(*f.Path)
			return bytesSource(b), err
		}
	case f.Size != nil:
		stream, err := benchdata.NewStream(f.Data)
		if err != nil {
			return nil, err
		}
		content = func() (*source, error) { return &source{size: *f.Size, fill: stream.Fill}, nil }
	default:
		return nil, fmt.Errorf("want one of text, base64, path, or size with data")
	}
	return func(r *run) error {
		src, err := content()
		if err != nil {
			return status.Error(codes.Internal, err.Error())
		}
		return sendFile(r, f.Name, src, f.Chunk)
	}, nil
}

// source is a file's content: its size and a way to fill a buffer from an offset.
type source struct {
	size uint64
	fill func(buf []byte, offset uint64)
}

func bytesSource(b []byte) *source {
	return &source{size: uint64(len(b)), fill: func(buf []byte, offset uint64) {
		copy(buf, b[offset:])
	}}
}

func sendFile(r *run, name string, src *source, chunk int) error {
	buf := make([]byte, chunk)
	for pos := uint64(0); pos == 0 || pos < src.size; {
		piece := buf[:min(uint64(chunk), src.size-pos)]
		src.fill(piece, pos)
		var size uint64
		pieceName := ""
		if pos == 0 {
			size, pieceName = src.size, name
		}
		if err := r.send(contentMessage(r.call, pieceName, size, pos, piece)); err != nil {
			return err
		}
		pos += uint64(len(piece))
		if src.size == 0 {
			break
		}
	}
	return nil
}

func min(a, b uint64) uint64 {
	if a < b {
		return a
	}
	return b
}

func contentMessage(call *wire.Call, name string, size, pos uint64, chunk []byte) proto.Message {
	switch call.Name {
	case "DownloadFiles":
		return &protocol.FileDataToClient{Var: &protocol.FileDataToClient_Content{
			Content: &protocol.FileDataToClient_TypeContent{Filename: name, Filesize: size,
				Position: pos, Chunk: chunk}}}
	case "GetClient":
		return &protocol.GetClientResponse{Var: &protocol.GetClientResponse_Content{
			Content: &protocol.GetClientResponse_TypeContent{Filesize: size, Position: pos,
				Chunk: chunk}}}
	}
	return call.Wrap(reply(true, string(chunk)))
}

// pace: like sink, with a pause of this many milliseconds after each message received, so that an
// upload meets a slow reader (flow control then holds the client back).
func parsePace(_ *wire.Call, arg json.RawMessage) (step, error) {
	var ms int64
	if err := json.Unmarshal(arg, &ms); err != nil || ms < 0 {
		return nil, fmt.Errorf("want milliseconds")
	}
	return func(r *run) error {
		var messages, total uint64
		err := r.receive(until{eos: true}, false, func(m proto.Message) error {
			messages++
			if up, ok := m.(*protocol.FileDataToServer); ok {
				total += uint64(len(up.GetContent().GetChunk()))
			} else {
				total += uint64(proto.Size(m))
			}
			select {
			case <-time.After(time.Duration(ms) * time.Millisecond):
			case <-r.ctx.Done():
			}
			return nil
		})
		e := r.entry("sink")
		e["messages"] = messages
		e["bytes"] = total
		r.rec.write(e)
		if err != nil {
			return err
		}
		return r.send(r.call.Wrap(reply(true, fmt.Sprintf("received %d bytes in %d messages\n",
			total, messages))))
	}, nil
}

// files: many generated files in a row, as the file step would send each one:
//
//	{"count": N, "size": bytes each, "data": "compressible"|"random", "chunk": bytes per message
//	 (default 1 MiB), "per_dir": files per directory (0: none)}
//
// File k (from 0) is named "%07d.bin", or "%05d/%07d.bin" (k / per_dir, k) with per_dir, and
// holds the first size bytes of the data stream.
func parseFiles(call *wire.Call, arg json.RawMessage) (step, error) {
	var f struct {
		Count  int    `json:"count"`
		Size   uint64 `json:"size"`
		Data   string `json:"data"`
		Chunk  int    `json:"chunk"`
		PerDir int    `json:"per_dir"`
	}
	if err := strictDecode(arg, &f); err != nil {
		return nil, err
	}
	if call.Name != "DownloadFiles" {
		return nil, fmt.Errorf("files are sent on DownloadFiles only")
	}
	if f.Count < 0 || f.Chunk < 0 || f.PerDir < 0 {
		return nil, fmt.Errorf("count, chunk and per_dir must not be negative")
	}
	if f.Chunk == 0 {
		f.Chunk = 1 << 20
	}
	stream, err := benchdata.NewStream(f.Data)
	if err != nil {
		return nil, err
	}
	// sendFile makes a buffer of one piece per file: no bigger than a file.
	if f.Size > 0 && uint64(f.Chunk) > f.Size {
		f.Chunk = int(f.Size)
	}
	return func(r *run) error {
		src := &source{size: f.Size, fill: stream.Fill}
		for k := 0; k < f.Count; k++ {
			name := fmt.Sprintf("%07d.bin", k)
			if f.PerDir > 0 {
				name = fmt.Sprintf("%05d/%07d.bin", k/f.PerDir, k)
			}
			if err := sendFile(r, name, src, f.Chunk); err != nil {
				return err
			}
		}
		return nil
	}, nil
}
