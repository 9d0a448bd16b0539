package wire

import (
	"crypto/tls"
	"crypto/x509"
	"fmt"
	"io/ioutil"

	"google.golang.org/grpc"
	"google.golang.org/grpc/credentials"
)

// Dial connects to a Front service the way the vrex client does: TLS trusting only the CA in
// caFile, every message compressed with "snappy" (unless uncompressed is set).
func Dial(address, caFile string, uncompressed bool) (*grpc.ClientConn, error) {
	return DialWith(address, caFile, uncompressed)
}

// DialWith is Dial with further dial options.
func DialWith(address, caFile string, uncompressed bool, more ...grpc.DialOption) (*grpc.ClientConn, error) {
	pem, err := ioutil.ReadFile(caFile)
	if err != nil {
		return nil, err
	}
	roots := x509.NewCertPool()
	if !roots.AppendCertsFromPEM(pem) {
		return nil, fmt.Errorf("%s: no PEM certificate", caFile)
	}
	RegisterSnappy()
	options := []grpc.DialOption{
		grpc.WithTransportCredentials(credentials.NewTLS(&tls.Config{RootCAs: roots})),
	}
	if !uncompressed {
		options = append(options, grpc.WithDefaultCallOptions(grpc.UseCompressor(SnappyName)))
	}
	return grpc.Dial(address, append(options, more...)...)
}
