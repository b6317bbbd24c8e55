"""The simulated account, push and cloud file servers the client's tests talk to."""
