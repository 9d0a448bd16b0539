package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"sort"
	"strings"
	"sync"

	"vrex/fakefront/wire"
)

// scenario is the service's script: for each call, the steps to take.
type scenario struct {
	// compress: answer with Snappy-compressed messages (the default) or uncompressed.
	compress bool
	calls    map[string]*callScript
}

// callScript holds the step lists of one call by key: "#n" for the n-th call (from 1), a request
// key (see requestKey) or "*" for every other request.
type callScript struct {
	steps map[string][]step
	mu    sync.Mutex
	count int
}

// next counts one more call and gives its number, from 1.
func (c *callScript) next() int {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.count++
	return c.count
}

// pick chooses the steps for the n-th call with the given request key.
func (c *callScript) pick(n int, key string) ([]step, bool) {
	for _, k := range []string{fmt.Sprintf("#%d", n), key, "*"} {
		if s, ok := c.steps[k]; ok {
			return s, true
		}
	}
	return nil, false
}

func strictDecode(data []byte, v interface{}) error {
	d := json.NewDecoder(bytes.NewReader(data))
	d.DisallowUnknownFields()
	return d.Decode(v)
}

func parseScenario(data []byte) (*scenario, error) {
	var top struct {
		Compress *bool                      `json:"compress"`
		Calls    map[string]json.RawMessage `json:"calls"`
	}
	if err := strictDecode(data, &top); err != nil {
		return nil, fmt.Errorf("scenario: %v", err)
	}
	sc := &scenario{compress: top.Compress == nil || *top.Compress, calls: map[string]*callScript{}}
	for name, body := range top.Calls {
		call := wire.CallByName(name)
		if call == nil {
			return nil, fmt.Errorf("scenario: unknown call %q", name)
		}
		script, err := parseCallScript(call, body)
		if err != nil {
			return nil, fmt.Errorf("scenario: %s: %v", name, err)
		}
		sc.calls[name] = script
	}
	return sc, nil
}

// parseCallScript reads either a list of steps (for every request) or an object of step lists
// by key.
func parseCallScript(call *wire.Call, body json.RawMessage) (*callScript, error) {
	byKey := map[string]json.RawMessage{}
	if trimmed := bytes.TrimSpace(body); len(trimmed) > 0 && trimmed[0] == '[' {
		byKey["*"] = body
	} else if err := json.Unmarshal(body, &byKey); err != nil {
		return nil, fmt.Errorf("want a list of steps or an object of step lists: %v", err)
	}
	script := &callScript{steps: map[string][]step{}}
	for key, list := range byKey {
		var raw []map[string]json.RawMessage
		if err := json.Unmarshal(list, &raw); err != nil {
			return nil, fmt.Errorf("%q: want a list of steps: %v", key, err)
		}
		for i, one := range raw {
			s, err := parseStep(call, one)
			if err != nil {
				return nil, fmt.Errorf("%q: step %d: %v", key, i+1, err)
			}
			script.steps[key] = append(script.steps[key], s)
		}
		if script.steps[key] == nil {
			script.steps[key] = []step{} // an empty list is allowed: end the call at once
		}
	}
	return script, nil
}

func parseStep(call *wire.Call, one map[string]json.RawMessage) (step, error) {
	if len(one) != 1 {
		return nil, fmt.Errorf("a step is an object with exactly one key (the kind), got %d", len(one))
	}
	for kind, arg := range one {
		parse, ok := stepKinds[kind]
		if !ok {
			return nil, fmt.Errorf("unknown step kind %q (known: %s)", kind, knownKinds())
		}
		s, err := parse(call, arg)
		if err != nil {
			return nil, fmt.Errorf("%s: %v", kind, err)
		}
		return s, nil
	}
	panic("unreachable")
}

func knownKinds() string {
	var names []string
	for k := range stepKinds {
		names = append(names, k)
	}
	sort.Strings(names)
	return strings.Join(names, ", ")
}
