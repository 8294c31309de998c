// The unit that builds the tests' precompiled header; it holds no code.
