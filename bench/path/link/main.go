// path-link measures what the benchmark's network path itself carries: one TLS stream of
// -bytes from a server to a client, no HTTP/2 and no gRPC above it. See ../run.sh.
package main

import (
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"flag"
	"fmt"
	"io"
	"net"
	"os"
	"strconv"
	"time"
)

func main() {
	serve := flag.String("serve", "", "listen on this host and send -bytes to each connection")
	portFile := flag.String("port-file", "", "file to write the chosen port to, once listening")
	cert := flag.String("cert", "", "PEM certificate chain of the server")
	key := flag.String("key", "", "PEM private key of the server")
	fetch := flag.String("fetch", "", "read one stream from this host:port and print its speed")
	ca := flag.String("ca", "", "PEM file of the CA to trust")
	size := flag.Int64("bytes", 1<<30, "bytes of each stream")
	flag.Parse()
	switch {
	case *serve != "":
		check(run(*serve, *portFile, *cert, *key, *size))
	case *fetch != "":
		check(read(*fetch, *ca))
	default:
		fmt.Fprintln(os.Stderr, "usage: path-link -serve HOST -cert C -key K [-bytes N] | -fetch HOST:PORT -ca CA")
		os.Exit(2)
	}
}

func run(host, portFile, certFile, keyFile string, size int64) error {
	pair, err := tls.LoadX509KeyPair(certFile, keyFile)
	if err != nil {
		return err
	}
	l, err := tls.Listen("tcp", net.JoinHostPort(host, "0"), &tls.Config{Certificates: []tls.Certificate{pair}})
	if err != nil {
		return err
	}
	port := strconv.Itoa(l.Addr().(*net.TCPAddr).Port)
	if err := os.WriteFile(portFile, []byte(port), 0o644); err != nil {
		return err
	}
	// Random bytes: nothing on the way can make them smaller.
	piece := make([]byte, 1<<20)
	if _, err := rand.Read(piece); err != nil {
		return err
	}
	for {
		c, err := l.Accept()
		if err != nil {
			return err
		}
		go func() {
			defer c.Close()
			for left := size; left > 0; {
				n := int64(len(piece))
				if left < n {
					n = left
				}
				if _, err := c.Write(piece[:n]); err != nil {
					return
				}
				left -= n
			}
		}()
	}
}

func read(addr, caFile string) error {
	pem, err := os.ReadFile(caFile)
	if err != nil {
		return err
	}
	roots := x509.NewCertPool()
	if !roots.AppendCertsFromPEM(pem) {
		return fmt.Errorf("%s: no PEM certificate", caFile)
	}
	start := time.Now()
	raw, err := net.Dial("tcp", addr)
	if err != nil {
		return err
	}
	// The TCP handshake takes one round trip: the path's delay as the clients meet it.
	rtt := time.Since(start)
	host, _, _ := net.SplitHostPort(addr)
	c := tls.Client(raw, &tls.Config{RootCAs: roots, ServerName: host})
	defer c.Close()
	n, err := io.Copy(io.Discard, c)
	if err != nil {
		return err
	}
	wall := time.Since(start).Seconds()
	fmt.Printf("rtt_ms=%.1f seconds=%.6f bytes=%d mbps=%.1f\n", rtt.Seconds()*1000, wall, n,
		float64(n)/wall/1e6)
	return nil
}

func check(err error) {
	if err != nil {
		fmt.Fprintln(os.Stderr, "path-link:", err)
		os.Exit(1)
	}
}
