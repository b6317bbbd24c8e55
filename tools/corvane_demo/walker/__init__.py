"""The client walker: drives corvane on a real X server over AT-SPI, as a
person would, and keeps a named screenshot of every page and dialog."""
