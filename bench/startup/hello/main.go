// The reference for the start-up benchmark: the smallest program a Go tool chain builds.
package main

import "fmt"

func main() { fmt.Println("hello, world") }
