// A Go program cross-built for windows/386.
package main

import "os"

func main() {
	os.Stdout.WriteString("Hello from Go\n")
	os.Exit(3)
}
