package main

import (
	"encoding/json"
	"fmt"
	"os"
	"sync"
)

// recorder writes one JSON object per line for everything the service sees, so that tests can
// check what reached the service. Each line is written with one system call and nothing is
// buffered: a test may read the file while the service still runs.
type recorder struct {
	mu   sync.Mutex
	file *os.File
	seq  int64
}

func newRecorder(path string) (*recorder, error) {
	if path == "" {
		return &recorder{}, nil
	}
	f, err := os.OpenFile(path, os.O_WRONLY|os.O_CREATE|os.O_TRUNC|os.O_APPEND, 0o644)
	if err != nil {
		return nil, err
	}
	return &recorder{file: f}, nil
}

// write adds "seq" (1, 2, ... in file order) to entry and appends it as one line.
func (r *recorder) write(entry map[string]interface{}) {
	if r.file == nil {
		return
	}
	r.mu.Lock()
	defer r.mu.Unlock()
	r.seq++
	entry["seq"] = r.seq
	line, err := json.Marshal(entry)
	if err != nil {
		line, _ = json.Marshal(map[string]interface{}{"seq": r.seq, "event": "record-error",
			"error": err.Error()})
	}
	if _, err := r.file.Write(append(line, '\n')); err != nil {
		fmt.Fprintln(os.Stderr, "fake_front: record:", err)
	}
}
