package wire

import (
	"google.golang.org/grpc"
	"google.golang.org/protobuf/proto"

	"vrex/protocol"
)

// ServiceName is the full name of the Front service.
const ServiceName = "protocol.Front"

// Call describes one call of the service: its name and its message types.
type Call struct {
	Name        string
	NewRequest  func() proto.Message
	NewResponse func() proto.Message
	// Wrap turns an ExecuteResponse into this call's response message.
	Wrap func(*protocol.ExecuteResponse) proto.Message
}

// Method is the call's method path, "/protocol.Front/<name>".
func (c *Call) Method() string { return "/" + ServiceName + "/" + c.Name }

func execReq() proto.Message  { return &protocol.ExecuteRequest{} }
func execResp() proto.Message { return &protocol.ExecuteResponse{} }
func uploadReq() proto.Message {
	return &protocol.FileDataToServer{}
}
func asIs(r *protocol.ExecuteResponse) proto.Message { return r }

// Calls lists the seven calls in the order of the schema.
var Calls = []*Call{
	{"Login", func() proto.Message { return &protocol.LoginRequest{} },
		func() proto.Message { return &protocol.LoginResponse{} },
		func(r *protocol.ExecuteResponse) proto.Message {
			return &protocol.LoginResponse{Success: r.Success, NeedToUpdateClient: r.NeedToUpdateClient,
				Msg: string(r.Msg)}
		}},
	{"ExecuteInteractive", execReq, execResp, asIs},
	{"Run", uploadReq, execResp, asIs},
	{"UploadDataset", uploadReq, execResp, asIs},
	{"DownloadFiles", execReq, func() proto.Message { return &protocol.FileDataToClient{} },
		func(r *protocol.ExecuteResponse) proto.Message {
			return &protocol.FileDataToClient{Var: &protocol.FileDataToClient_Response{Response: r}}
		}},
	{"Internal", execReq, execResp, asIs},
	{"GetClient", func() proto.Message { return &protocol.GetClientRequest{} },
		func() proto.Message { return &protocol.GetClientResponse{} },
		func(r *protocol.ExecuteResponse) proto.Message {
			return &protocol.GetClientResponse{Var: &protocol.GetClientResponse_Response{Response: r}}
		}},
}

// CallByName finds a call; nil when there is none of that name.
func CallByName(name string) *Call {
	for _, c := range Calls {
		if c.Name == name {
			return c
		}
	}
	return nil
}

// AnyStream describes a call to open with grpc.ClientConn.NewStream. On the wire a plain or
// one-sided call differs from a bidirectional one only in how many messages each side sends, so
// one description fits all seven calls.
var AnyStream = &grpc.StreamDesc{ServerStreams: true, ClientStreams: true}

// ServiceDesc describes the Front service with every call handled by handle. Each call is served
// as a bidirectional stream, which lets the fake service answer a plain call with no or with
// several messages on purpose.
func ServiceDesc(handle func(call *Call, stream grpc.ServerStream) error) *grpc.ServiceDesc {
	desc := &grpc.ServiceDesc{ServiceName: ServiceName, HandlerType: (*interface{})(nil),
		Metadata: "front.proto"}
	for _, c := range Calls {
		call := c
		desc.Streams = append(desc.Streams, grpc.StreamDesc{
			StreamName:    call.Name,
			ServerStreams: true,
			ClientStreams: true,
			Handler: func(_ interface{}, stream grpc.ServerStream) error {
				return handle(call, stream)
			},
		})
	}
	return desc
}
