package main

import (
	"context"
	"net"
	"sync"

	"google.golang.org/grpc/metadata"
	"google.golang.org/grpc/peer"
	"google.golang.org/grpc/stats"
)

// streamInfo is what the RPC framework tells about one call beyond its messages: the request
// headers and the sizes of the last message received.
type streamInfo struct {
	encoding string // the grpc-encoding request header
	header   metadata.MD
	// Of the last message received: its length on the wire (as sent, possibly compressed) and
	// after decompression.
	lastWireSize int
	lastSize     int
}

// compressed tells whether the last message arrived compressed: a Snappy framing stream is always
// longer than its input, so a message is compressed exactly when the two lengths differ. An empty
// message may arrive as an empty compressed payload, which cannot be told apart.
func (s *streamInfo) compressed() bool { return s.lastWireSize != s.lastSize }

type streamInfoKey struct{}

func infoOf(ctx context.Context) *streamInfo {
	if si, ok := ctx.Value(streamInfoKey{}).(*streamInfo); ok {
		return si
	}
	return &streamInfo{}
}

// observer is a stats handler that fills the streamInfo of each call. The framework reports a
// message's sizes from within RecvMsg, on the handler's own goroutine.
type observer struct{}

const grpcMessageHeaderSize = 5

func (observer) TagRPC(ctx context.Context, _ *stats.RPCTagInfo) context.Context {
	return context.WithValue(ctx, streamInfoKey{}, &streamInfo{})
}

func (observer) HandleRPC(ctx context.Context, s stats.RPCStats) {
	si := infoOf(ctx)
	switch s := s.(type) {
	case *stats.InHeader:
		si.encoding = s.Compression
		si.header = s.Header
	case *stats.InPayload:
		si.lastWireSize = s.WireLength - grpcMessageHeaderSize
		si.lastSize = s.Length
	}
}

func (observer) TagConn(ctx context.Context, _ *stats.ConnTagInfo) context.Context { return ctx }
func (observer) HandleConn(context.Context, stats.ConnStats)                       {}

// connListener remembers the open connections by their remote address, so that a call can cut
// its own connection.
type connListener struct {
	net.Listener
	mu    sync.Mutex
	conns map[string]net.Conn
}

func newConnListener(l net.Listener) *connListener {
	return &connListener{Listener: l, conns: map[string]net.Conn{}}
}

type trackedConn struct {
	net.Conn
	owner *connListener
}

func (c *trackedConn) Close() error {
	c.owner.mu.Lock()
	delete(c.owner.conns, c.RemoteAddr().String())
	c.owner.mu.Unlock()
	return c.Conn.Close()
}

func (l *connListener) Accept() (net.Conn, error) {
	c, err := l.Listener.Accept()
	if err != nil {
		return nil, err
	}
	l.mu.Lock()
	l.conns[c.RemoteAddr().String()] = c
	l.mu.Unlock()
	return &trackedConn{Conn: c, owner: l}, nil
}

// drop closes the connection that carries the call of ctx.
func (l *connListener) drop(ctx context.Context) {
	p, ok := peer.FromContext(ctx)
	if !ok {
		return
	}
	l.mu.Lock()
	c := l.conns[p.Addr.String()]
	l.mu.Unlock()
	if c != nil {
		c.Close()
	}
}
