package main

import (
	"bufio"
	"context"
	"encoding/json"
	"io"
	"io/ioutil"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"sync"
	"testing"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/stats"
	"google.golang.org/grpc/status"
	"google.golang.org/protobuf/encoding/protojson"
	"google.golang.org/protobuf/proto"

	"vrex/fakefront/wire"
)

// These tests run the built service (FAKE_FRONT) with the test certificates (FAKE_FRONT_CERTS)
// and talk to it with grpc-go.

type front struct {
	addr   string
	dir    string
	cmd    *exec.Cmd
	stdin  io.WriteCloser
	exited chan struct{}
}

func startFront(t *testing.T, scenario string, flags ...string) *front {
	t.Helper()
	bin, certs := os.Getenv("FAKE_FRONT"), os.Getenv("FAKE_FRONT_CERTS")
	if bin == "" || certs == "" {
		t.Skip("FAKE_FRONT and FAKE_FRONT_CERTS are not set")
	}
	dir := t.TempDir()
	if err := ioutil.WriteFile(filepath.Join(dir, "scenario.json"), []byte(scenario), 0o644); err != nil {
		t.Fatal(err)
	}
	args := append([]string{"-cert", filepath.Join(certs, "server.pem"),
		"-key", filepath.Join(certs, "server.key"), "-scenario", filepath.Join(dir, "scenario.json"),
		"-record", filepath.Join(dir, "record.jsonl"), "-time-limit", "30s", "-watch-stdin"}, flags...)
	f := &front{dir: dir, cmd: exec.Command(bin, args...), exited: make(chan struct{})}
	f.cmd.Stderr = os.Stderr
	stdout, _ := f.cmd.StdoutPipe()
	f.stdin, _ = f.cmd.StdinPipe()
	if err := f.cmd.Start(); err != nil {
		t.Fatal(err)
	}
	go func() { f.cmd.Wait(); close(f.exited) }()
	t.Cleanup(func() { f.stdin.Close(); <-f.exited })
	port, err := bufio.NewReader(stdout).ReadString('\n')
	if err != nil {
		t.Fatalf("service did not start: %v", err)
	}
	f.addr = "localhost:" + strings.TrimSpace(port)
	return f
}

func (f *front) records(t *testing.T) []map[string]interface{} {
	t.Helper()
	data, err := ioutil.ReadFile(filepath.Join(f.dir, "record.jsonl"))
	if err != nil {
		t.Fatal(err)
	}
	var out []map[string]interface{}
	for _, line := range strings.Split(strings.TrimSuffix(string(data), "\n"), "\n") {
		if line == "" {
			continue
		}
		var r map[string]interface{}
		if err := json.Unmarshal([]byte(line), &r); err != nil {
			t.Fatalf("record %q: %v", line, err)
		}
		out = append(out, r)
	}
	return out
}

// answerLog notes, for each message the client receives, whether it arrived compressed.
type answerLog struct {
	mu         sync.Mutex
	compressed []bool
}

func (a *answerLog) TagRPC(ctx context.Context, _ *stats.RPCTagInfo) context.Context { return ctx }
func (a *answerLog) HandleRPC(_ context.Context, s stats.RPCStats) {
	if p, ok := s.(*stats.InPayload); ok && p.Client {
		a.mu.Lock()
		a.compressed = append(a.compressed, p.WireLength-grpcMessageHeaderSize != p.Length)
		a.mu.Unlock()
	}
}
func (a *answerLog) TagConn(ctx context.Context, _ *stats.ConnTagInfo) context.Context { return ctx }
func (a *answerLog) HandleConn(context.Context, stats.ConnStats)                       {}

type exchange struct {
	answers    []string // protobuf JSON, compact, schema field names
	compressed []bool
	err        error
}

// call sends the messages (protobuf JSON), half-closes and receives until the end.
func call(t *testing.T, f *front, name string, sends []string, uncompressed bool) exchange {
	t.Helper()
	c := wire.CallByName(name)
	log := &answerLog{}
	conn, err := wire.DialWith(f.addr, filepath.Join(os.Getenv("FAKE_FRONT_CERTS"), "ca.pem"),
		uncompressed, grpc.WithStatsHandler(log))
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
	defer cancel()
	stream, err := conn.NewStream(ctx, wire.AnyStream, c.Method())
	if err != nil {
		t.Fatal(err)
	}
	for _, s := range sends {
		m := c.NewRequest()
		if err := protojson.Unmarshal([]byte(s), m); err != nil {
			t.Fatalf("%s: %v", s, err)
		}
		if err := stream.SendMsg(m); err != nil {
			break
		}
	}
	stream.CloseSend()
	var ex exchange
	for {
		m := c.NewResponse()
		if err := stream.RecvMsg(m); err != nil {
			if err != io.EOF {
				ex.err = err
			}
			break
		}
		ex.answers = append(ex.answers, compactJSON(t, m))
	}
	log.mu.Lock()
	ex.compressed = log.compressed
	log.mu.Unlock()
	return ex
}

// compactJSON gives m's JSON with its members sorted by name.
func compactJSON(t *testing.T, m proto.Message) string {
	text, err := wire.MessageJSON(m)
	if err != nil {
		t.Fatal(err)
	}
	var v interface{}
	json.Unmarshal([]byte(text), &v)
	out, _ := json.Marshal(v)
	return string(out)
}

func TestStepsAnswerAsScripted(t *testing.T) {
	const request = `{"request": {"command": "run", "token": "t"}}`
	cases := []struct {
		name     string
		call     string
		steps    string
		sends    []string
		answers  []string
		code     codes.Code
		contains string // in the status message
	}{
		{"texts", "ExecuteInteractive",
			`[{"say": "out"}, {"log": "log"}, {"fail": "bad"}, {"update": ""}, {"say": ""}]`,
			[]string{`{"command": "ps"}`},
			[]string{`{"msg":"b3V0","success":true}`,
				`{"msg":"bG9n","server_side_log_message":true,"success":true}`,
				`{"msg":"YmFk"}`, `{"need_to_update_client":true}`, `{"success":true}`}, codes.OK, ""},
		{"texts wrapped for downloads", "DownloadFiles", `[{"say": "hi"}]`,
			[]string{`{"command": "pull"}`}, []string{`{"response":{"msg":"aGk=","success":true}}`},
			codes.OK, ""},
		{"login answer", "Login",
			`[{"send": {"success": true, "msg": "hi", "token": "x.y.z",
			  "restrictions": {"size_of_uploadable_file_chunk": 4}}}]`,
			[]string{`{"username": "u"}`},
			[]string{`{"msg":"hi","restrictions":{"size_of_uploadable_file_chunk":"4"},"success":true,"token":"x.y.z"}`},
			codes.OK, ""},
		{"file in pieces and an empty file", "DownloadFiles",
			`[{"send": {"sos": {"totalsize": 10, "totalnumber": 2}}},
			  {"file": {"name": "d/a.txt", "text": "0123456789", "chunk": 4}},
			  {"file": {"name": "e", "text": ""}}]`,
			[]string{`{"command": "pull"}`},
			[]string{`{"sos":{"totalnumber":"2","totalsize":"10"}}`,
				`{"content":{"chunk":"MDEyMw==","filename":"d/a.txt","filesize":"10"}}`,
				`{"content":{"chunk":"NDU2Nw==","position":"4"}}`,
				`{"content":{"chunk":"ODk=","position":"8"}}`,
				`{"content":{"filename":"e"}}`}, codes.OK, ""},
		{"client download", "GetClient", `[{"file": {"base64": "AAECAw==", "chunk": 3}}]`,
			[]string{`{"platform": "linux amd64"}`},
			[]string{`{"content":{"chunk":"AAEC","filesize":"4"}}`,
				`{"content":{"chunk":"Aw==","position":"3"}}`}, codes.OK, ""},
		{"generated file as output", "Internal",
			`[{"file": {"size": 5, "data": "compressible", "chunk": 3}}]`,
			[]string{`{"command": "x"}`},
			[]string{`{"msg":"MDAw","success":true}`, `{"msg":"MDA=","success":true}`}, codes.OK, ""},
		{"status by name", "Internal", `[{"say": "a"}, {"status": {"code": "Unavailable", "message": "down"}}, {"say": "never"}]`,
			[]string{`{}`}, []string{`{"msg":"YQ==","success":true}`}, codes.Unavailable, "down"},
		{"status by number", "Login", `[{"status": {"code": 16, "message": "who"}}]`,
			[]string{`{}`}, nil, codes.Unauthenticated, "who"},
		{"malformed answer", "Internal", `[{"raw": "/w=="}]`, []string{`{}`}, nil,
			codes.Internal, "unmarshal"},
		{"echo of an upload", "Run", `[{"echo": "eos"}]`,
			[]string{request, `{"content": {"filename": "f", "filesize": 3, "chunk": "YWJj"}}`,
				`{"eos": {}}`},
			[]string{`{"msg":"eyJyZXF1ZXN0Ijp7InRva2VuIjoidCIsImNvbW1hbmQiOiJydW4ifX0K","success":true}`,
				`{"msg":"YWJj","success":true}`}, codes.OK, ""},
		{"sink", "UploadDataset", `[{"sink": true}, {"say": "done"}]`,
			[]string{request, `{"sos": {"totalsize": 5}}`,
				`{"content": {"filename": "f", "filesize": 5, "chunk": "YWJj"}}`,
				`{"content": {"position": 3, "chunk": "ZGU="}}`, `{"eos": {}}`},
			[]string{`{"msg":"cmVjZWl2ZWQgNSBieXRlcyBpbiA0IG1lc3NhZ2VzCg==","success":true}`,
				`{"msg":"ZG9uZQ==","success":true}`}, codes.OK, ""},
		{"pace", "UploadDataset", `[{"pace": 10}, {"say": "done"}]`,
			[]string{request, `{"content": {"filename": "f", "filesize": 3, "chunk": "YWJj"}}`,
				`{"eos": {}}`},
			[]string{`{"msg":"cmVjZWl2ZWQgMyBieXRlcyBpbiAyIG1lc3NhZ2VzCg==","success":true}`,
				`{"msg":"ZG9uZQ==","success":true}`}, codes.OK, ""},
		{"generated files", "DownloadFiles",
			`[{"files": {"count": 2, "size": 3, "data": "compressible", "per_dir": 1}}]`,
			[]string{`{"command": "pull"}`},
			[]string{`{"content":{"chunk":"MDAw","filename":"00000/0000000.bin","filesize":"3"}}`,
				`{"content":{"chunk":"MDAw","filename":"00001/0000001.bin","filesize":"3"}}`},
			codes.OK, ""},
		{"no steps for the call", "GetClient", "", []string{`{}`}, nil, codes.Unimplemented,
			"no steps for GetClient"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			calls := `{"` + c.call + `": ` + c.steps + `}`
			if c.steps == "" {
				calls = `{}`
			}
			f := startFront(t, `{"calls": `+calls+`}`)
			ex := call(t, f, c.call, c.sends, false)
			if strings.Join(ex.answers, "\n") != strings.Join(c.answers, "\n") {
				t.Errorf("answers:\n%s\nwant:\n%s", strings.Join(ex.answers, "\n"),
					strings.Join(c.answers, "\n"))
			}
			st := status.Convert(ex.err)
			if st.Code() != c.code || !strings.Contains(st.Message(), c.contains) {
				t.Errorf("status %v %q, want %v containing %q", st.Code(), st.Message(), c.code,
					c.contains)
			}
		})
	}
}

func TestStepsAreChosenByOccurrenceThenKey(t *testing.T) {
	f := startFront(t, `{"calls": {"Run": {"#2": [{"say": "second"}], "infer": [{"say": "infer"}],
		"*": [{"say": "other"}]}, "Internal": {"ps": []}}}`)
	run := func(command string) string {
		ex := call(t, f, "Run", []string{`{"request": {"command": "` + command + `"}}`}, false)
		return strings.Join(ex.answers, " ")
	}
	got := []string{run("infer"), run("infer"), run("infer"), run("run")}
	want := []string{`{"msg":"aW5mZXI=","success":true}`, `{"msg":"c2Vjb25k","success":true}`,
		`{"msg":"aW5mZXI=","success":true}`, `{"msg":"b3RoZXI=","success":true}`}
	if strings.Join(got, "\n") != strings.Join(want, "\n") {
		t.Errorf("got\n%s\nwant\n%s", strings.Join(got, "\n"), strings.Join(want, "\n"))
	}
	ex := call(t, f, "Internal", []string{`{"command": "rm"}`}, false)
	if st := status.Convert(ex.err); st.Code() != codes.Unimplemented || !strings.Contains(st.Message(), `"rm"`) {
		t.Errorf("unknown key: %v", ex.err)
	}
}

func TestRecordsWhatArrivedAndHow(t *testing.T) {
	for _, uncompressed := range []bool{false, true} {
		f := startFront(t, `{"calls": {"Run": [{"recv": "end"}, {"say": "ok"}]}}`)
		ex := call(t, f, "Run", []string{`{"request": {"command": "run"}}`, `{"eos": {}}`}, uncompressed)
		if ex.err != nil {
			t.Fatal(ex.err)
		}
		var events []string
		for _, r := range f.records(t) {
			events = append(events, r["event"].(string))
			switch r["event"] {
			case "open":
				wantEncoding := "snappy"
				if uncompressed {
					wantEncoding = ""
				}
				if r["encoding"] != wantEncoding {
					t.Errorf("encoding %v, want %q", r["encoding"], wantEncoding)
				}
			case "message":
				if r["compressed"] != !uncompressed {
					t.Errorf("compressed %v with uncompressed=%v", r["compressed"], uncompressed)
				}
			case "done":
				if r["code"] != 0.0 {
					t.Errorf("done: %v", r)
				}
			}
		}
		if got := strings.Join(events, " "); got != "open message message end done" {
			t.Errorf("events %q", got)
		}
		msg, _ := json.Marshal(f.records(t)[2]["message"])
		if string(msg) != `{"eos":{}}` {
			t.Errorf("eos recorded as %s", msg)
		}
	}
}

func TestAnswersCompressedUnlessTheScenarioSaysNot(t *testing.T) {
	for _, compress := range []bool{true, false} {
		scenario := `{"calls": {"Internal": [{"say": "some output text"}, {"send": {}}]}}`
		if !compress {
			scenario = `{"compress": false, "calls": {"Internal": [{"say": "some output text"}]}}`
		}
		f := startFront(t, scenario)
		ex := call(t, f, "Internal", []string{`{"command": "x"}`}, false)
		if ex.err != nil || len(ex.compressed) == 0 {
			t.Fatalf("compress=%v: %v %v", compress, ex.err, ex.answers)
		}
		// The compressed requests were read either way.
		if n := len(f.records(t)); n < 2 {
			t.Errorf("compress=%v: %d records", compress, n)
		}
		if ex.compressed[0] != compress {
			t.Errorf("compress=%v: answer compressed=%v", compress, ex.compressed[0])
		}
		// An empty message compresses to an empty payload, which the receiver must accept.
		if compress && len(ex.answers) != 2 {
			t.Errorf("answers %v", ex.answers)
		}
	}
}

func TestNoticesTheClientLeaving(t *testing.T) {
	f := startFront(t, `{"calls": {"ExecuteInteractive": [{"say": "x"}, {"hang": true}],
		"Internal": [{"drop": true}]}}`)
	conn, err := wire.Dial(f.addr, filepath.Join(os.Getenv("FAKE_FRONT_CERTS"), "ca.pem"), false)
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	ctx, cancel := context.WithCancel(context.Background())
	stream, _ := conn.NewStream(ctx, wire.AnyStream, "/protocol.Front/ExecuteInteractive")
	stream.SendMsg(wire.CallByName("ExecuteInteractive").NewRequest())
	if err := stream.RecvMsg(wire.CallByName("ExecuteInteractive").NewResponse()); err != nil {
		t.Fatal(err)
	}
	cancel()
	deadline := time.Now().Add(5 * time.Second)
	for !hasEvent(f.records(t), "gone") {
		if time.Now().After(deadline) {
			t.Fatalf("no gone event: %v", f.records(t))
		}
		time.Sleep(10 * time.Millisecond)
	}

	ex := call(t, f, "Internal", []string{`{}`}, false)
	if status.Code(ex.err) != codes.Unavailable {
		t.Errorf("drop: %v", ex.err)
	}
}

func hasEvent(records []map[string]interface{}, event string) bool {
	for _, r := range records {
		if r["event"] == event {
			return true
		}
	}
	return false
}

func TestStopsWhenStdinEnds(t *testing.T) {
	f := startFront(t, `{}`, "-time-limit", "20s")
	f.stdin.Close()
	select {
	case <-f.exited:
	case <-time.After(5 * time.Second):
		t.Fatal("still running")
	}
}

func TestScenarioMistakesAreReported(t *testing.T) {
	cases := []struct{ scenario, want string }{
		{`{"call": {}}`, `unknown field "call"`},
		{`{"calls": {"Logon": []}}`, `unknown call "Logon"`},
		{`{"calls": {"Login": [{"shout": 1}]}}`, `unknown step kind "shout"`},
		{`{"calls": {"Login": [{"say": "a", "log": "b"}]}}`, "exactly one key"},
		{`{"calls": {"Login": {"*": [{"recv": 0}]}}}`, "recv: want a count above 0"},
		{`{"calls": {"Run": [{"recv": "all"}]}}`, `got "all"`},
		{`{"calls": {"Login": [{"status": {"code": "Nope"}}]}}`, "want a status code"},
		{`{"calls": {"Login": [{"status": {"code": 1, "msg": "x"}}]}}`, `unknown field "msg"`},
		{`{"calls": {"Login": [{"send": {"tokn": "x"}}]}}`, "tokn"},
		{`{"calls": {"DownloadFiles": [{"file": {"name": "x"}}]}}`, "want one of text"},
		{`{"calls": {"DownloadFiles": [{"file": {"size": 3, "data": "zeros"}}]}}`, "unknown data kind"},
		{`{"calls": {"Login": [{"file": {"text": "x"}}]}}`, "Login has no file content"},
		{`{"calls": {"Internal": [{"raw": "%%"}]}}`, "illegal base64"},
	}
	for _, c := range cases {
		_, err := parseScenario([]byte(c.scenario))
		if err == nil || !strings.Contains(err.Error(), c.want) {
			t.Errorf("%s: error %v, want %q", c.scenario, err, c.want)
		}
	}
}
