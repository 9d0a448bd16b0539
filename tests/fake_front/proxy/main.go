// fake-proxy is an HTTP CONNECT proxy for tests: it listens on 127.0.0.1, opens tunnels to
// loopback addresses only, records every CONNECT request as a JSON line, and can demand
// credentials (407), refuse (403), keep silent or answer with an endless head. It stops by
// itself (-time-limit, -watch-stdin). See README.md beside this folder.
package main

import (
	"bufio"
	"encoding/base64"
	"encoding/json"
	"flag"
	"fmt"
	"io"
	"net"
	"net/textproto"
	"os"
	"path/filepath"
	"strings"
	"sync"
	"time"
)

type proxy struct {
	mode     string
	user     string
	password string
	demand   bool

	mu  sync.Mutex
	rec *os.File
	seq int64
}

// record appends one JSON line, written with one system call so that tests may read the file
// while the proxy runs.
func (p *proxy) record(entry map[string]interface{}) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if p.rec == nil {
		return
	}
	p.seq++
	entry["seq"] = p.seq
	line, _ := json.Marshal(entry)
	p.rec.Write(append(line, '\n'))
}

// loopbackOnly says whether every address of host is a loopback address.
func loopbackOnly(host string) bool {
	ips, err := net.LookupIP(host)
	if err != nil || len(ips) == 0 {
		return false
	}
	for _, ip := range ips {
		if !ip.IsLoopback() {
			return false
		}
	}
	return true
}

func (p *proxy) serve(conn net.Conn) {
	defer conn.Close()
	reader := bufio.NewReader(conn)
	tp := textproto.NewReader(reader)
	line, err := tp.ReadLine()
	if err != nil {
		return
	}
	header, err := tp.ReadMIMEHeader()
	if err != nil {
		return
	}
	entry := map[string]interface{}{"request_line": line, "host": header.Get("Host")}
	parts := strings.Split(line, " ")
	answer := func(status string, extra string) {
		entry["answer"] = status
		p.record(entry)
		fmt.Fprintf(conn, "HTTP/1.1 %s\r\n%sContent-Length: 0\r\n\r\n", status, extra)
	}
	if len(parts) != 3 || parts[0] != "CONNECT" {
		answer("405 Method Not Allowed", "")
		return
	}
	target := parts[1]
	entry["target"] = target
	if auth := header.Get("Proxy-Authorization"); auth != "" {
		entry["authorization"] = auth
		if strings.HasPrefix(auth, "Basic ") {
			if raw, err := base64.StdEncoding.DecodeString(auth[len("Basic "):]); err == nil {
				if i := strings.IndexByte(string(raw), ':'); i >= 0 {
					entry["user"] = string(raw[:i])
					entry["password"] = string(raw[i+1:])
				}
			}
		}
	}

	switch p.mode {
	case "refuse":
		answer("403 Forbidden", "")
		return
	case "silent":
		entry["answer"] = "none"
		p.record(entry)
		io.Copy(io.Discard, reader)
		return
	case "flood":
		entry["answer"] = "flood"
		p.record(entry)
		fmt.Fprint(conn, "HTTP/1.1 200 Connection established\r\n")
		filler := strings.Repeat("X-Filler: "+strings.Repeat("x", 100)+"\r\n", 100)
		for {
			if _, err := io.WriteString(conn, filler); err != nil {
				return
			}
		}
	}
	if p.demand && (entry["user"] != p.user || entry["password"] != p.password) {
		answer("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"fake\"\r\n")
		return
	}
	host, _, err := net.SplitHostPort(target)
	if err != nil || !loopbackOnly(host) {
		answer("502 Bad Gateway", "")
		return
	}
	upstream, err := net.DialTimeout("tcp", target, 5*time.Second)
	if err != nil {
		answer("502 Bad Gateway", "")
		return
	}
	defer upstream.Close()
	entry["answer"] = "200 Connection established"
	p.record(entry)
	if _, err := io.WriteString(conn, "HTTP/1.1 200 Connection established\r\n\r\n"); err != nil {
		return
	}
	// Whatever the client sent behind its request is already in the reader's buffer.
	done := make(chan struct{}, 2)
	go func() { io.Copy(upstream, reader); done <- struct{}{} }()
	go func() { io.Copy(conn, upstream); done <- struct{}{} }()
	<-done
}

// writeAtomically publishes a file whole: a reader sees either no file or all of it.
func writeAtomically(path, content string) error {
	tmp := filepath.Join(filepath.Dir(path), "."+filepath.Base(path)+".tmp")
	if err := os.WriteFile(tmp, []byte(content), 0o644); err != nil {
		return err
	}
	return os.Rename(tmp, path)
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "fake_proxy:", err)
	os.Exit(2)
}

func main() {
	mode := flag.String("mode", "tunnel", "tunnel, refuse (403), silent (never answer) or "+
		"flood (an endless answer head)")
	user := flag.String("user", "", "demand these credentials (407 otherwise) when -demand")
	password := flag.String("password", "", "the password demanded with -user")
	demand := flag.Bool("demand", false, "demand -user and -password")
	recordFile := flag.String("record", "", "file to write one JSON line per CONNECT to")
	portFile := flag.String("port-file", "", "file to write the chosen port to, once listening")
	timeLimit := flag.Duration("time-limit", 60*time.Second, "stop after this long")
	watchStdin := flag.Bool("watch-stdin", false, "stop when standard input reaches its end")
	flag.Parse()
	switch *mode {
	case "tunnel", "refuse", "silent", "flood":
	default:
		fail(fmt.Errorf("unknown -mode %q", *mode))
	}

	time.AfterFunc(*timeLimit, func() {
		fmt.Fprintln(os.Stderr, "fake_proxy: time limit reached")
		os.Exit(3)
	})
	if *watchStdin {
		go func() {
			io.Copy(io.Discard, os.Stdin)
			os.Exit(0)
		}()
	}

	p := &proxy{mode: *mode, user: *user, password: *password, demand: *demand}
	if *recordFile != "" {
		f, err := os.OpenFile(*recordFile, os.O_WRONLY|os.O_CREATE|os.O_TRUNC|os.O_APPEND, 0o644)
		if err != nil {
			fail(err)
		}
		p.rec = f
	}
	l, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		fail(err)
	}
	port := l.Addr().(*net.TCPAddr).Port
	if *portFile != "" {
		if err := writeAtomically(*portFile, fmt.Sprintf("%d\n", port)); err != nil {
			fail(err)
		}
	}
	fmt.Printf("%d\n", port)
	for {
		conn, err := l.Accept()
		if err != nil {
			fail(err)
		}
		go p.serve(conn)
	}
}
